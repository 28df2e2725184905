// The configuration reader over arbitrary bytes: nothing may crash, and whatever it
// accepts must be written back to a text that reads back to the same tree.
#include <vimu/error.h>
#include <vimu/expatparser.h>
#include <vimu/xmlcfg.h>

#include <cstddef>
#include <cstdint>

using Vimu::String;

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

struct Entry : Vimu::xmlStruct {
    Entry(Vimu::xmlContainer* parent, const String& name)
        : xmlStruct(parent, name), name(this, "name"), weight(this, "w", 1.5), tags(this, "tags/t", false)
    {
    }
    Vimu::xmlString name;
    Vimu::xmlDouble weight;
    Vimu::xmlArray<Vimu::xmlString> tags;
};

struct Inner : Vimu::xmlStruct {
    Inner(Vimu::xmlContainer* parent, const String& name)
        : xmlStruct(parent, name), flag(this, "flag", false), big(this, "big", 0LL), when(this, "when", Vimu::TimeStamp())
    {
    }
    Vimu::xmlBool flag;
    Vimu::xmlInt64 big;
    Vimu::xmlTimeStamp when;
};

// Every value type, records, and both kinds of arrays.
template <class Root> struct Tree : Root {
    template <class... A>
    explicit Tree(A... args)
        : Root(args...), i(this, "i", 0), s(this, "s", "x"), bin(this, "bin", Vimu::Buffer<char, 512>()),
          ip(this, "ip", Vimu::IpAddrMask()), inner(this, "inner"), entries(this, "entries/e", false),
          numbers(this, "numbers/n", true)
    {
    }
    Vimu::xmlInt i;
    Vimu::xmlString s;
    Vimu::xmlBinary bin;
    Vimu::xmlIpAddrMask ip;
    Inner inner;
    Vimu::xmlArray<Entry> entries;
    Vimu::xmlArray<Vimu::xmlInt> numbers;
};

struct Single : Tree<Vimu::xmlRoot> {
    void load(const String& text) { xLoadFromString(text); }
};

struct Double : Tree<Vimu::xmlDoubleRoot> {
    Double() : Tree<Vimu::xmlDoubleRoot>(String("fuzz"), false, String(), String()) {}
    void load(const String& text) { xLoadDefaults(text); }
};

// Accepts any well-formed document.
class WellFormed : public Vimu::ExpadParser {
protected:
    void zStartElement(const String&, const String&, int) override {}
    void zEndElement(const String&) override {}
    void zCharacterData(String) override {}
    void zComment(String) override {}
};

template <class Root> void roundTrip(const String& input, bool hasLocks)
{
    Root a;
    try {
        a.load(input);
    } catch (const Vimu::Error&) {
        return; // refused input
    }
    String first;
    try {
        first = a.xStoreToString();
    } catch (const Vimu::Error& e) {
        // Only a character that XML cannot carry may stop a loaded tree from being written.
        check(e.code() == Vimu::Error::codeInvalidArgument);
        return;
    }
    // Whatever is written is XML.
    WellFormed parser;
    check(parser.parse(reinterpret_cast<const char*>(first.constData()), first.size().bytes()));
    // Locked nodes are not written, so only a text without locks must come back whole.
    if (hasLocks)
        return;
    Root b;
    b.load(first);
    check(b.xStoreToString() == first);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The bytes as they are: the reader must not rely on the text being valid UTF-8.
    const String input(data, Vimu::StrCur(static_cast<int>(size)));
    const bool hasLocks = input.contains(String("Lock"));
    roundTrip<Single>(input, hasLocks);
    roundTrip<Double>(input, hasLocks);
    return 0;
}
