#pragma once

#include <QString>
#include <vector>

// The empty root of every interface: notifiers keep their clients as
// IInterface pointers and ask each one what it supports.
class IInterface {
public:
    virtual ~IInterface() = default;
};

// The object as interface I, or null when it does not support I.
template <typename I>
I* Supports(IInterface* object)
{
    return dynamic_cast<I*>(object);
}

template <typename I>
const I* Supports(const IInterface* object)
{
    return dynamic_cast<const I*>(object);
}

// A list of clients held without ownership: a client removes itself before
// it dies. Notifications walk it by index with the bounds checked at each
// step, since a client may remove itself or others while it is called.
class TInterfaceList {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises "List index out of bounds (%d)" for an index outside the list.
    IInterface* Get(int index) const;
    void Add(IInterface* item);
    // The index of item, or -1.
    int IndexOf(const IInterface* item) const;
    // Removes the first entry of item; returns its index, or -1.
    int Remove(const IInterface* item);
    void Delete(int index);
    void Clear() { FItems.clear(); }

private:
    std::vector<IInterface*> FItems;
};
