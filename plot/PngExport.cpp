// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/PngExport.h"
#include "plot/WholeFile.h"

#include <QBuffer>
#include <QImageWriter>

#include <cerrno>

int WritePng(const QImage& Image, const QByteArray& Path)
{
    // Made in memory first: a picture that cannot be made leaves no file behind.
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    QImageWriter Writer(&Buffer, "png");
    if (Image.isNull() || !Writer.write(Image))
        return EIO;
    return WriteWholeFile(Path, [&](int Fd) { return WriteAll(Fd, Bytes.constData(), Bytes.size()); });
}
