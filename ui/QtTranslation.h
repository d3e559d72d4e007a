// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Qt's own texts (file dialogs, standard buttons) in Polish, from the translations Qt ships
// (Debian: qt6-translations-l10n).

// Installs Qt's Polish translation in the running application; false where it is not installed,
// and Qt's texts then stay in English.
bool InstallQtTranslation();
