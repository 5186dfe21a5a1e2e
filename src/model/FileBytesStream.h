#pragma once

#include "platform/mediainfo/FileBytes.h"

#include <taglib/tiostream.h>

// A read-only TagLib stream over a file already open for the header
// readers, so that the frames and the tag are read through one open and
// the same pieces of the file.
class TFileBytesStream : public TagLib::IOStream {
public:
    explicit TFileBytesStream(TFileBytes& bytes);

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override;
    void removeBlock(unsigned long start, unsigned long length) override;
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position p) override;
    long tell() const override { return FPosition; }
    long length() override { return long(FBytes.Size()); }
    void truncate(long length) override;

private:
    TFileBytes& FBytes;
    QByteArray FName;
    long FPosition = 0;
};
