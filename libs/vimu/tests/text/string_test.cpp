// String storage: where the text lives, copy-on-write, construction and editing.
#include <vimu/error.h>
#include <vimu/string.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Vimu::Char;
using Vimu::StrCur;
using Vimu::String;

namespace {

std::string str(const String& s)
{
    return s.isNull() ? std::string("<null>") : std::string(reinterpret_cast<const char*>(s.constData()), s.size().bytes());
}

String text(const std::string& bytes) { return String(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())); }

// The capacity of the block under a String that starts at its front.
int blockCapacity(const String& s) { return s.capacity() + 1; }

template <typename F> int thrownCode(F f)
{
    try {
        f();
    } catch (const Vimu::Error& e) {
        return e.code();
    }
    return -1;
}

const std::string kEuro = "\xE2\x82\xAC";
const std::string kEAcute = "\xC3\xA9";

} // namespace

TEST(String, TextMovesToABlockWhenItOutgrows63Bytes)
{
    const String local = text(std::string(63, 'a'));
    EXPECT_FALSE(local.isDynamic());
    EXPECT_EQ(local.capacity(), 63);

    struct Case {
        int bytes;
        int blockCapacity;
    };
    const Case cases[] = {{64, 256}, {255, 256}, {256, 512}, {511, 512}, {600, 601}};
    for (const Case& c : cases) {
        const String s = text(std::string(c.bytes, 'b'));
        EXPECT_TRUE(s.isDynamic()) << c.bytes;
        EXPECT_EQ(blockCapacity(s), c.blockCapacity) << c.bytes;
        EXPECT_EQ(s.size(), StrCur(c.bytes));
    }
    EXPECT_EQ(text(std::string(64, 'c')).capacity(), 255);

    // From 512 bytes on, growth doubles.
    String grown = text(std::string(600, 'd'));
    grown << 'e';
    EXPECT_EQ(blockCapacity(grown), 1204);
    EXPECT_EQ(grown.size(), StrCur(601));

    // Nothing shrinks: a shorter text keeps its block.
    grown.truncate(5);
    EXPECT_TRUE(grown.isDynamic());
    EXPECT_EQ(blockCapacity(grown), 1204);
}

TEST(String, NullAndEmptyAreDifferent)
{
    const String null;
    const String empty("");
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.size(), StrCur(-1));
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.size(), StrCur(0));
    for (const String* s : {&null, &empty}) {
        EXPECT_TRUE(s->isEmpty());
        EXPECT_TRUE(!*s);
        EXPECT_FALSE(~*s);
        EXPECT_TRUE(s->isLatin());
    }
    EXPECT_EQ(null.constData(), nullptr);
    EXPECT_EQ(null.utf8(), nullptr);
    EXPECT_STREQ(empty.utf8(), "");
    EXPECT_TRUE(String::empty().isNull());
    EXPECT_EQ(&String::empty(), &String::empty());

    EXPECT_TRUE(String(Vimu::LatinConst(nullptr, 5)).isNull());
    EXPECT_EQ(String(Vimu::LatinConst("", -1)).size(), StrCur(0));
    EXPECT_TRUE(String(static_cast<const char*>(nullptr)).isNull());
    EXPECT_TRUE(String(static_cast<const unsigned char*>(nullptr), 3).isNull());
    EXPECT_EQ(String(reinterpret_cast<const unsigned char*>("abc"), 0).size(), StrCur(0));
}

TEST(String, Construction)
{
    // UTF-8 counting stops at a 0 byte, after `length` bytes and before an incomplete end.
    EXPECT_EQ(str(text(std::string("a\0b", 3))), "a");
    EXPECT_EQ(text("h" + kEAcute + "llo").size(), StrCur(5, 6));
    EXPECT_EQ(str(text("ab\xE2\x82")), "ab");
    EXPECT_EQ(String::fromUtf8("abcdef", 3).size(), StrCur(3));
    EXPECT_EQ(thrownCode([] { text("ok\x80"); }), 6001);

    // A 0-terminated pointer: 7-bit text is measured, UTF-8 counted.
    EXPECT_EQ(String("plain").size(), StrCur(5));
    EXPECT_EQ(String(("caf" + kEAcute).c_str()).size(), StrCur(4, 5));

    // Sizes taken as given.
    const String given(reinterpret_cast<const unsigned char*>("xyz"), StrCur(2, 3));
    EXPECT_EQ(given.size(), StrCur(2, 3));
    EXPECT_EQ(str(given), "xyz");
    EXPECT_TRUE(String(static_cast<const unsigned char*>(nullptr), StrCur(3)).isNull());
    EXPECT_TRUE(String(reinterpret_cast<const unsigned char*>("x"), StrCur(-1)).isNull());

    // Repeated characters.
    EXPECT_EQ(String(Char('x'), 3).size(), StrCur(3));
    EXPECT_EQ(str(String(Char('x'), 3)), "xxx");
    const String euros(Char(0x20AC), 2);
    EXPECT_EQ(euros.size(), StrCur(2, 6));
    EXPECT_EQ(str(euros), kEuro + kEuro);
    EXPECT_EQ(String(Char('x'), 0).size(), StrCur(0));
    // EndOfString reserves bytes for the caller to fill.
    const String reservation(Char(Char::EndOfString), 100);
    EXPECT_EQ(reservation.size(), StrCur(100));
    EXPECT_TRUE(reservation.isDynamic());
    EXPECT_EQ(thrownCode([] { String(Char(0x200000), 1); }), 6001);

    // Code points: local up to 15 of them, a block beyond.
    const Char few[] = {Char('a'), Char(0xE9), Char(0x20AC), Char(0x1F600), Char(0)};
    const String fromChars(few, -1);
    EXPECT_EQ(fromChars.size(), StrCur(4, 10));
    EXPECT_EQ(str(fromChars), "a" + kEAcute + kEuro + "\xF0\x9F\x98\x80");
    EXPECT_FALSE(fromChars.isDynamic());
    std::vector<Char> many(16, Char('m'));
    const String fromMany(many.data(), 16);
    EXPECT_TRUE(fromMany.isDynamic());
    EXPECT_EQ(blockCapacity(fromMany), 256);
    EXPECT_EQ(String(static_cast<const Char*>(nullptr), 5).size(), StrCur(0));
    const Char bad[] = {Char('a'), Char(0x200000)};
    EXPECT_EQ(thrownCode([&] { String(bad, 2); }), 6001);
}

TEST(String, CopiesOfDynamicTextShareUntilOneWrites)
{
    const std::string bytes(100, 'z');
    String original = text(bytes);
    String copy = original;
    EXPECT_TRUE(original.isShared());
    EXPECT_TRUE(copy.isShared());
    EXPECT_EQ(copy.constData(), original.constData());

    copy.setCh(StrCur(0), Char('A'));
    EXPECT_FALSE(copy.isShared());
    EXPECT_FALSE(original.isShared());
    EXPECT_EQ(str(original), bytes);
    EXPECT_EQ(str(copy), "A" + bytes.substr(1));

    // Local text is copied byte by byte.
    const String small("small");
    const String smallCopy = small;
    EXPECT_FALSE(smallCopy.isDynamic());
    EXPECT_FALSE(smallCopy.isShared());
    EXPECT_NE(smallCopy.constData(), small.constData());

    // Assignment of local text keeps the target's own storage and leaves sharers alone.
    String target = original;
    String otherHolder = target;
    target = small;
    EXPECT_EQ(str(target), "small");
    EXPECT_EQ(str(otherHolder), bytes);
    target = original;
    EXPECT_EQ(target.constData(), original.constData());
    target = String();
    EXPECT_TRUE(target.isNull());

    // Moves take the block or the bytes; the source becomes null.
    String moved(std::move(copy));
    EXPECT_TRUE(copy.isNull());
    EXPECT_EQ(str(moved), "A" + bytes.substr(1));
    String movedSmall;
    movedSmall = String("tiny");
    EXPECT_EQ(str(movedSmall), "tiny");
}

TEST(String, SubstringsShareTheBlock)
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += static_cast<char>('a' + i % 26);
    const String original = text(bytes);
    String part = original.mid(2, 3);
    EXPECT_TRUE(part.isShared());
    EXPECT_EQ(part.constData(), original.constData() + 2);
    EXPECT_EQ(part.size(), StrCur(3));
    // The byte after the window is not 0: utf8() brings the three characters home.
    EXPECT_STREQ(part.utf8(), "cde");
    EXPECT_FALSE(part.isDynamic());
    EXPECT_FALSE(original.isShared());

    // A window that ends at the text's end is already terminated: nothing moves.
    String tail = original.mid(90);
    EXPECT_STREQ(tail.utf8(), bytes.substr(90).c_str());
    EXPECT_TRUE(tail.isShared());

    // Local text gives copies.
    const String local("hello world");
    const String world = local.mid(6);
    EXPECT_FALSE(world.isDynamic());
    EXPECT_EQ(str(world), "world");
}

TEST(String, MidLeftRightAndPart)
{
    const String s = text("h" + kEAcute + "llo " + kEuro + "!");
    struct Case {
        int from;
        int count;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, 2, "h" + kEAcute},
        {1, 1, kEAcute},
        {-3, 1, "h"},
        {6, -1, kEuro + "!"},
        {6, 99, kEuro + "!"},
        {2, 0, ""},
        {8, 1, "<null>"},
        {20, 1, "<null>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(s.mid(c.from, c.count)), c.expected) << c.from << " " << c.count;
    EXPECT_EQ(str(s.left(2)), "h" + kEAcute);
    EXPECT_EQ(str(s.right(2)), kEuro + "!");
    EXPECT_EQ(s.mid(6).size(), StrCur(2, 4));
    EXPECT_EQ(str(s.part(StrCur(-1), StrCur(1))), "h");
    EXPECT_EQ(str(s.part(StrCur(1, 1), StrCur(-1))), kEAcute + "llo " + kEuro + "!");
    EXPECT_TRUE(String().mid(0, 1).isNull());
}

TEST(String, AccessByPositionAndIndex)
{
    const String s = text("h" + kEuro + "y");
    EXPECT_EQ(s[StrCur(0)].ucs(), unsigned('h'));
    EXPECT_EQ(s[StrCur(1, 1)].ucs(), 0x20ACu);
    EXPECT_EQ(s[StrCur(2, 4)].ucs(), unsigned('y'));
    EXPECT_EQ(s[StrCur(3, 5)].ucs(), unsigned(Char::EndOfString));
    EXPECT_EQ(s.at(1).ucs(), 0x20ACu);
    EXPECT_EQ(s.at(2).ucs(), unsigned('y'));
    EXPECT_EQ(s.at(3).ucs(), unsigned(Char::EndOfString));
    EXPECT_EQ(s.at(-1).ucs(), unsigned(Char::EndOfString));
    EXPECT_EQ(String().at(0).ucs(), unsigned(Char::EndOfString));
}

TEST(String, InsertAppendPrepend)
{
    String s("bc");
    s.insert(StrCur(99), String("d"));
    EXPECT_EQ(str(s), "bcd");
    s.insert(StrCur(-1), String("a"));
    EXPECT_EQ(str(s), "abcd");
    s.insert(StrCur(2), Char(0x20AC));
    EXPECT_EQ(str(s), "ab" + kEuro + "cd");
    EXPECT_EQ(s.size(), StrCur(5, 7));
    s.insert(StrCur(1), String());
    s.insert(StrCur(1), String(""));
    EXPECT_EQ(s.size(), StrCur(5, 7));

    String null;
    null.insert(StrCur(3), String("x"));
    EXPECT_EQ(str(null), "x");
    String nullAppend;
    nullAppend.append(String());
    EXPECT_TRUE(nullAppend.isNull());
    nullAppend.append(Char('q'));
    EXPECT_EQ(str(nullAppend), "q");

    String self("abc");
    self.append(self);
    EXPECT_EQ(str(self), "abcabc");
    self += self;
    EXPECT_EQ(str(self), "abcabcabcabc");
    String bigSelf = text(std::string(50, 'x'));
    bigSelf.prepend(bigSelf);
    EXPECT_EQ(str(bigSelf), std::string(100, 'x'));

    String pre("world");
    pre.prepend(String("hello ")).prepend(Char('>'));
    EXPECT_EQ(str(pre), ">hello world");

    const String sum = String("ab") + String("cd");
    EXPECT_EQ(str(sum), "abcd");

    // A bad code point changes nothing.
    String kept("kept");
    EXPECT_EQ(thrownCode([&] { kept.insert(StrCur(1), Char(0x200000)); }), 6001);
    EXPECT_EQ(str(kept), "kept");
}

TEST(String, StreamOperators)
{
    String s;
    s << String("a") << 'b' << "cd" << Vimu::LatinConst("ef", -1) << Char(0xE9) << Char::Space << L'\u20ac'
      << static_cast<const char*>(nullptr);
    EXPECT_EQ(str(s), "abcdef" + kEAcute + " " + kEuro);
    const Char chars[] = {Char('x'), Char(0x1F600), Char(0)};
    s << chars << L"w\u00e9";
    EXPECT_EQ(str(s), "abcdef" + kEAcute + " " + kEuro + "x\xF0\x9F\x98\x80w" + kEAcute);
    // UTF-8 behind a char pointer keeps its character count right.
    String counted("n");
    counted << ("a" + kEAcute).c_str();
    EXPECT_EQ(counted.size(), StrCur(3, 4));
    // A byte of 0x80 or above is no Latin character.
    String latin;
    EXPECT_EQ(thrownCode([&] { latin << static_cast<char>(0xC3); }), 6001);
    // Appending a pointer into the String itself.
    String own = text(std::string(40, 'o'));
    own << own.utf8();
    EXPECT_EQ(str(own), std::string(80, 'o'));
}

TEST(String, EraseTruncateChop)
{
    const std::string bytes(100, 'e');
    String head = text("0123456789" + bytes);
    const unsigned char* before = head.constData();
    head.erase(StrCur(0), StrCur(10));
    EXPECT_EQ(str(head), bytes);
    EXPECT_EQ(head.constData(), before + 10); // nothing moved
    EXPECT_TRUE(head.isDynamic());

    String middle = text("ab" + kEuro + "cd");
    middle.erase(StrCur(2), StrCur(1, 3));
    EXPECT_EQ(str(middle), "abcd");
    EXPECT_EQ(middle.size(), StrCur(4));
    middle.erase(StrCur(2), StrCur(99));
    EXPECT_EQ(str(middle), "ab");
    middle.erase(StrCur(5), StrCur(1));
    middle.erase(StrCur(0), StrCur(0));
    EXPECT_EQ(str(middle), "ab");
    String nothing;
    nothing.erase(StrCur(0), StrCur(1));
    EXPECT_TRUE(nothing.isNull());

    // Erasing from a shared block leaves the other holder's text.
    const String shared = text(bytes + "tail");
    String eraser = shared;
    eraser.erase(StrCur(50), StrCur(10));
    EXPECT_EQ(str(shared), bytes + "tail");
    EXPECT_EQ(str(eraser), bytes.substr(0, 90) + "tail");

    String t = text("h" + kEAcute + "llo");
    t.truncate(2);
    EXPECT_EQ(str(t), "h" + kEAcute);
    t.truncate(9);
    EXPECT_EQ(t.size(), StrCur(2, 3));
    t.truncate(StrCur(1));
    EXPECT_EQ(str(t), "h");
    t.truncate(StrCur(-1));
    EXPECT_EQ(str(t), "h");

    String c("abc");
    c.chop(1);
    EXPECT_EQ(str(c), "ab");
    c.chop(0);
    c.chop(-2);
    EXPECT_EQ(str(c), "ab");
    c.chop(5);
    EXPECT_FALSE(c.isNull());
    EXPECT_EQ(c.size(), StrCur(0));
    String nullChop;
    nullChop.chop(1);
    EXPECT_TRUE(nullChop.isNull());
}

TEST(String, SetChangesOneCharacter)
{
    String s = text("a" + kEAcute + "b");
    s.setCh(StrCur(1, 1), Char('e'));
    EXPECT_EQ(str(s), "aeb");
    EXPECT_EQ(s.size(), StrCur(3, 3));
    s.setCh(StrCur(1, 1), Char(0xE9));
    EXPECT_EQ(str(s), "a" + kEAcute + "b");
    EXPECT_EQ(s.size(), StrCur(3, 4));
    s.setCh(StrCur(1, 1), Char(0x1F600));
    EXPECT_EQ(str(s), "a\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(s.size(), StrCur(3, 6));
    s.setCh(StrCur(2, 5), Char('c'));
    EXPECT_EQ(str(s), "a\xF0\x9F\x98\x80" "c");
    s.setCh(StrCur(3, 6), Char('!')); // past the end: nothing
    EXPECT_EQ(s.size(), StrCur(3, 6));
}

TEST(String, ClearKeepsTheBlockForTheNextWrite)
{
    String s = text(std::string(100, 'k'));
    const unsigned char* block = s.constData();
    s.clear();
    EXPECT_TRUE(s.isNull());
    EXPECT_TRUE(s.isDynamic());
    s.append(String("again"));
    EXPECT_EQ(str(s), "again");
    EXPECT_EQ(s.constData(), block);
}

TEST(String, EnsureEosAndCastToDynamic)
{
    String local("local");
    local.castToDynamic();
    EXPECT_TRUE(local.isDynamic());
    const String copy = local;
    EXPECT_TRUE(copy.isShared());
    EXPECT_STREQ(copy.utf8(), "local");

    String empty("");
    empty.castToDynamic();
    EXPECT_TRUE(empty.isDynamic());
    EXPECT_STREQ(empty.utf8(), "");

    String null;
    null.castToDynamic();
    EXPECT_TRUE(null.isNull());

    // A cut tail is terminated again where it now ends.
    String cut = text(std::string(80, 'c'));
    cut.truncate(10);
    EXPECT_STREQ(cut.utf8(), "cccccccccc");
    EXPECT_TRUE(cut.isDynamic());
}

TEST(String, PrivateCopyOfShortSharedTextStillGetsTheRoomAsked)
{
    // The shared block offers room behind the window, but making it private brings the short
    // text home to the local buffer, which has less: the write must still fit.
    const String original = text(std::string(100, 'o'));
    String window = original.mid(0, 10);
    ASSERT_GT(window.capacity(), 70);
    window << String(std::string(60, 'w').c_str());
    EXPECT_EQ(str(window), std::string(10, 'o') + std::string(60, 'w'));
    EXPECT_EQ(str(original), std::string(100, 'o'));
}

TEST(String, ConcurrentWritersOfSharedTextEachKeepTheirOwn)
{
    constexpr int kThreads = 8;
    const std::string base(200, 's');
    for (int round = 0; round < 50; ++round) {
        std::vector<String> copies;
        {
            const String original = text(base);
            copies.assign(kThreads, original);
        }
        std::atomic<int> ready{0};
        std::atomic<int> mismatches{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                pthread_setname_np(pthread_self(), "str-writer");
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                copies[i] << static_cast<char>('A' + i);
                copies[i].setCh(StrCur(0), Char('0' + i));
                const std::string expected = std::string(1, char('0' + i)) + base.substr(1) + char('A' + i);
                if (str(copies[i]) != expected)
                    mismatches.fetch_add(1);
                copies[i] = String();
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(mismatches.load(), 0);
    }
}
