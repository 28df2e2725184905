// Counted references across a class tree: the storage client hands out its exports and
// queries through their interfaces while it keeps them by their own classes, and every
// reference to one object must share the one count.
//
//     Vimu::Ref<IDurno::ResolveInternal> query(new IDurno::ResolveInternal(...));
//     Vimu::Ref<IDurno::AbstractQuery> pending = IDurno::refAs<IDurno::AbstractQuery>(query);
//     // both count the same object: the last one to go deletes it (virtual destructor)
#pragma once

#include <vimu/ref.h>

#include <type_traits>

namespace IDurno {

namespace Detail {

// The parts of a reference, read through the protected members it shares with its kind.
template <class T> struct RefParts : Vimu::ConstRef<T> {
    static const T* object(const Vimu::ConstRef<T>& ref) { return ref.*(&RefParts::zObj); }
    static volatile int* counter(const Vimu::ConstRef<T>& ref) { return ref.*(&RefParts::zCounter); }
};

template <class T> struct SharedRef : Vimu::Ref<T> {
    SharedRef(const T* object, volatile int* counter)
    {
        Vimu::FutexLocker hold(this->lock());
        this->zSet_noLock(object, counter);
    }
};

} // namespace Detail

// The same object, counted once more, as its base class To.
template <class To, class From> Vimu::Ref<To> refAs(const Vimu::ConstRef<From>& from)
{
    static_assert(std::is_convertible_v<From*, To*>, "only a base class shares the count");
    const From* object = Detail::RefParts<From>::object(from);
    if (!object)
        return Vimu::Ref<To>();
    return Detail::SharedRef<To>(static_cast<const To*>(object), Detail::RefParts<From>::counter(from));
}

} // namespace IDurno
