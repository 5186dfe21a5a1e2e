/*
 * Records TagLib's write requests instead of performing them, keeping a single insert as the
 * splice and flagging every other kind of change.
 */
#include "model/TagSpliceStream.h"

void TTagSpliceStream::insert(const TagLib::ByteVector& data, unsigned long start, unsigned long replace)
{
    // A second insert sets FOther, so Splice then gives none.
    FOther = FOther || FSplice.has_value();
    FSplice = TFileSplice{qint64(start), qint64(replace), QByteArray(data.data(), qsizetype(data.size()))};
}

void TTagSpliceStream::writeBlock(const TagLib::ByteVector&)
{
    FOther = true;
}

void TTagSpliceStream::removeBlock(unsigned long, unsigned long)
{
    FOther = true;
}

void TTagSpliceStream::truncate(long)
{
    FOther = true;
}

std::optional<TFileSplice> TTagSpliceStream::Splice() const
{
    if (FOther) return std::nullopt;
    return FSplice;
}
