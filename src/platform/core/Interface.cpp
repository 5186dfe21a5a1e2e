/*
 * Holds an ordered list of interface pointers it does not own. Get and Delete check the index and
 * raise EBrondalo when it is outside the list, while IndexOf and Remove search by pointer identity
 * and report -1 when the item is absent.
 */
#include "platform/core/Interface.h"

#include "platform/core/Errors.h"

#include <algorithm>

namespace {

void CheckIndex(int index, int count)
{
    if (index < 0 || index >= count)
        throw EBrondalo(QStringLiteral("List index out of bounds (%1)").arg(index));
}

} // namespace

IInterface* TInterfaceList::Get(int index) const
{
    CheckIndex(index, Count());
    return FItems[static_cast<std::size_t>(index)];
}

void TInterfaceList::Add(IInterface* item)
{
    // Duplicates are not rejected, so one item can appear more than once.
    FItems.push_back(item);
}

int TInterfaceList::IndexOf(const IInterface* item) const
{
    const auto found = std::find(FItems.begin(), FItems.end(), item);
    return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

int TInterfaceList::Remove(const IInterface* item)
{
    const int index = IndexOf(item);
    // Only the first entry is erased; any later duplicates of the item stay in the list.
    if (index >= 0) FItems.erase(FItems.begin() + index);
    return index;
}

void TInterfaceList::Delete(int index)
{
    CheckIndex(index, Count());
    FItems.erase(FItems.begin() + index);
}
