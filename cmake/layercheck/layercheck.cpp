// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// Linked with the whole archive of one layer; it has nothing to run.
int main()
{
    return 0;
}
