#pragma once

#include "model/FileBytesStream.h"
#include "platform/ini/SafeFile.h"

#include <optional>

// A TagLib stream over a file open for reading that takes the change
// TagLib makes when it saves a tag at the head of the file, instead of
// making it: the caller commits the change, safely and without holding the
// audio in memory.
class TTagSpliceStream : public TFileBytesStream {
public:
    using TFileBytesStream::TFileBytesStream;

    bool readOnly() const override { return false; }
    void insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace) override;
    void writeBlock(const TagLib::ByteVector& data) override;
    void removeBlock(unsigned long start, unsigned long length) override;
    void truncate(long length) override;

    // The one change TagLib made; none when it made none, or made more or
    // another kind, which this stream does not take.
    std::optional<TFileSplice> Splice() const;

private:
    std::optional<TFileSplice> FSplice;
    bool FOther = false;
};
