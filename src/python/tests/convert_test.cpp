// Python values as Qt variants: classification by exact type name, lists and tuples item by
// item, and the failures each leaves pending.
#include "support/pytest.h"

#include "pyconvert.h"
#include "pyguard.h"
#include "pysession.h"

#include <QElapsedTimer>

namespace {

class ConvertTest : public PythonTest {
protected:
    void SetUp() override
    {
        ASSERT_NE(pySession(), nullptr);
        ASSERT_EQ(run("class MyList(list): pass\n"
                      "class MyInt(int): pass\n"
                      "deep = []\n"
                      "for _ in range(63): deep = [deep]\n"
                      "looped = [1]\n"
                      "looped.append(looped)\n"
                      "twice = []\n"
                      "twice += [twice, twice]\n"),
                  "");
    }

    // The pending error's text, cleared; "" when none is pending.
    static std::string pending()
    {
        if (!PyErr_Occurred())
            return "";
        PyObject* type = nullptr;
        PyObject* value = nullptr;
        PyObject* traceback = nullptr;
        PyErr_Fetch(&type, &value, &traceback);
        PyErr_NormalizeException(&type, &value, &traceback);
        std::string text = reinterpret_cast<PyTypeObject*>(type)->tp_name;
        PyObject* str = PyObject_Str(value);
        text += std::string(": ") + (str ? PyUnicode_AsUTF8(str) : "?");
        Py_XDECREF(str);
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return text;
    }
};

struct Case {
    const char* expression;
    QVariant expected;
    const char* error;
};

TEST_F(ConvertTest, ValuesByTypeName)
{
    const QVariantList nested{qlonglong(1), QString("a"), QVariant(), QVariantList{2.5}};
    const Case cases[] = {
        {"True", QVariant(true), ""},
        {"False", QVariant(false), ""},
        {"1", QVariant(qlonglong(1)), ""},
        {"-2**63", QVariant(qlonglong(LLONG_MIN)), ""},
        {"2**63", QVariant(), "TypeError: Invalid object"},
        {"2.5", QVariant(2.5), ""},
        {"None", QVariant(), ""},
        {"'zdravo \\u0436'", QVariant(QString::fromUtf8("zdravo \xd0\xb6")), ""},
        {"'a\\x00b'", QVariant(QString("a")), ""},
        {"'\\ud800'", QVariant(), "TypeError: Invalid object"},
        {"[]", QVariant(QVariantList()), ""},
        {"()", QVariant(QVariantList()), ""},
        {"[1, 'a', None, [2.5]]", QVariant(nested), ""},
        {"(1, ('a',))", QVariant(QVariantList{qlonglong(1), QVariantList{QString("a")}}), ""},
        {"MyList([1])", QVariant(QVariantList{qlonglong(1)}), ""},
        {"{}", QVariant(), "TypeError: Type of object 'dict' does not support"},
        {"MyInt(3)", QVariant(), "TypeError: Type of object 'MyInt' does not support"},
        {"__import__('datetime').date(2024, 1, 1)", QVariant(),
         "TypeError: Type of object 'datetime.date' does not support"},
        {"[1, {}, 2**64, 3]", QVariant(QVariantList{qlonglong(1), QVariant(), QVariant(), qlonglong(3)}),
         "TypeError: Invalid object"},
    };
    PyGuard guard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expression);
        PyObject* object = eval(c.expression);
        ASSERT_NE(object, nullptr);
        const QVariant value = pyToVariant(object);
        Py_DECREF(object);
        EXPECT_EQ(pending(), c.error);
        EXPECT_EQ(value.typeId(), c.expected.typeId());
        EXPECT_EQ(value, c.expected);
    }
    EXPECT_EQ(pyToVariant(nullptr), QVariant());
    EXPECT_EQ(pending(), "") << "a null object fails without a Python error";
}

TEST_F(ConvertTest, ListsAndTuplesOnly)
{
    PyGuard guard;
    PyObject* tuple = eval("(1, 2)");
    PyObject* list = eval("[1, 2]");
    PyObject* function = eval("len");
    EXPECT_EQ(pyListToVariantList(tuple), QVariantList());
    EXPECT_EQ(pending(), "TypeError: Object tuple type is not list");
    EXPECT_EQ(pyListToVariantList(function), QVariantList());
    EXPECT_EQ(pending(), "TypeError: Object builtin_function_or_method type is not list");
    EXPECT_EQ(pyTupleToVariantList(list), QVariantList());
    EXPECT_EQ(pending(), "TypeError: Object list type is not tuple");
    EXPECT_EQ(pyTupleToVariantList(tuple), (QVariantList{qlonglong(1), qlonglong(2)}));
    EXPECT_EQ(pyListToVariantList(list), (QVariantList{qlonglong(1), qlonglong(2)}));
    EXPECT_EQ(pending(), "");
    Py_DECREF(tuple);
    Py_DECREF(list);
    Py_DECREF(function);
}

// Nesting stops after 64 levels, so a list that contains itself converts to 64 levels and
// then a null with "Invalid object" pending.
TEST_F(ConvertTest, NestingIsBounded)
{
    PyGuard guard;
    auto levels = [](QVariant value) {
        int depth = 0;
        while (value.typeId() == QMetaType::QVariantList) {
            ++depth;
            const QVariantList items = value.toList();
            value = items.isEmpty() ? QVariant() : items.last();
        }
        return depth;
    };

    PyObject* deep = eval("deep");
    EXPECT_EQ(levels(pyToVariant(deep)), 64);
    EXPECT_EQ(pending(), "");
    PyObject* deeper = eval("[deep]");
    EXPECT_EQ(levels(pyToVariant(deeper)), 64);
    EXPECT_EQ(pending(), "TypeError: Invalid object");
    EXPECT_EQ(pyListToVariantList(deeper).size(), 1);
    EXPECT_EQ(pending(), "TypeError: Invalid object");

    PyObject* looped = eval("looped");
    EXPECT_EQ(levels(pyToVariant(looped)), 64);
    EXPECT_EQ(pending(), "TypeError: Invalid object");

    // A list that holds one list twice at every level would double with each one.
    PyObject* doubling = eval("twice");
    QElapsedTimer clock;
    clock.start();
    pyToVariant(doubling);
    EXPECT_EQ(pending(), "TypeError: Invalid object");
    EXPECT_LT(clock.elapsed(), 20000);
    Py_DECREF(deep);
    Py_DECREF(deeper);
    Py_DECREF(looped);
    Py_DECREF(doubling);
}

// Converting an item may run code that shrinks the list under the walk.
TEST_F(ConvertTest, ListChangedWhileConverting)
{
    ASSERT_EQ(run("class int:\n"
                  "    def __index__(self):\n"
                  "        shrinking.clear()\n"
                  "        return 7\n"
                  "shrinking = [int(), 'gone', 'gone']\n"),
              "");
    PyGuard guard;
    PyObject* list = eval("shrinking");
    EXPECT_EQ(pyListToVariantList(list), QVariantList{qlonglong(7)});
    EXPECT_EQ(pending(), "");
    Py_DECREF(list);
}

} // namespace
