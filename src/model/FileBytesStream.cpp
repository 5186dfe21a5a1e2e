/*
 * Adapts an open TFileBytes to TagLib's stream interface, so the tag reader draws its bytes from
 * the file the header readers already hold. A cursor kept here moves by seek and by each read, and
 * every read goes through FBytes.Get. All the write-side methods do nothing, and readOnly reports
 * true.
 */
#include "model/FileBytesStream.h"

#include <QFile>

#include <algorithm>

TFileBytesStream::TFileBytesStream(TFileBytes& bytes) : FBytes(bytes), FName(QFile::encodeName(bytes.Name())) {}

TagLib::FileName TFileBytesStream::name() const
{
    return FName.constData();
}

TagLib::ByteVector TFileBytesStream::readBlock(unsigned long length)
{
    const std::int64_t size = FBytes.Size();
    // A negative position, or one at or past the end, reads nothing. Otherwise at most the bytes
    // left are read, and the cursor moves by that count.
    if (FPosition < 0 || FPosition >= size) return {};
    const std::int64_t count = std::min<std::int64_t>(std::int64_t(length), size - FPosition);
    const unsigned char* data = FBytes.Get(FPosition, count);
    FPosition += long(count);
    return TagLib::ByteVector(reinterpret_cast<const char*>(data), static_cast<unsigned int>(count));
}

// Tags are only read through this stream: TagLib refuses to save to a
// read-only one before it writes anything.
void TFileBytesStream::writeBlock(const TagLib::ByteVector&) {}
void TFileBytesStream::insert(const TagLib::ByteVector&, unsigned long, unsigned long) {}
void TFileBytesStream::removeBlock(unsigned long, unsigned long) {}
void TFileBytesStream::truncate(long) {}

void TFileBytesStream::seek(long offset, Position p)
{
    switch (p) {
    case Beginning: FPosition = offset; break;
    case Current: FPosition += offset; break;
    // Seeking does not clamp; an out-of-range position is kept, and only readBlock refuses it.
    case End: FPosition = long(FBytes.Size()) + offset; break;
    }
}
