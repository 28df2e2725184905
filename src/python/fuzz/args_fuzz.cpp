// Python values built from the fuzzer's bytes - huge ints, texts with NULs and lone
// surrogates, nested and self-containing lists and tuples, dicts, subclasses, callables -
// handed to the parser of every signature the built-in modules use and to the conversions.
// Nothing may crash, and whatever fails leaves exactly one pending TypeError carrying one of
// the runtime's own messages.
//
// The input is a little program for a stack machine: each byte picks an operation, some
// take their operands from the following bytes; what is left on the stack at the end (the
// last ten values) is the argument tuple.
//
// The values then reach the plug-in API on live payloads of every event kind: as new values,
// event flags and tag types, through the event-mode readers and writers and the free-value
// setters. Those may only answer or fail with the API's own messages.
#include "pyargs.h"
#include "pyconvert.h"
#include "pyevent.h"
#include "pyeventapi.h"
#include "pyguard.h"
#include "pyhost.h"
#include "pyinterpreter.h"

#include "cachemanager.h"

#include <vimu/error.h>
#include <vimu/vimu.h>

#include <QCoreApplication>

#include <functional>
#include <iterator>
#include <memory>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

PyObject* helpers = nullptr;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    bool more() const { return at < size; }
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::size_t take(std::size_t wanted, const std::uint8_t** bytes)
    {
        const std::size_t n = std::min(wanted, size - at);
        *bytes = data + at;
        at += n;
        return n;
    }
};

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "args_fuzz: %s\n", what.c_str());
    std::abort();
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Digits at `at`, then the rest; false when there are none.
bool skipNumber(const std::string& text, std::size_t& at)
{
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
    return at > start;
}

// The messages the parsers and conversions raise, with their placeholders filled.
bool knownMessage(const std::string& text)
{
    if (text == "Invalid arguments" || text == "Invalid object")
        return true;
    std::size_t at = 0;
    if (startsWith(text, "Argument count should be ")) {
        at = std::strlen("Argument count should be ");
        return skipNumber(text, at) && at == text.size();
    }
    if (startsWith(text, "Type of object '"))
        return endsWith(text, "' does not support");
    if (startsWith(text, "Object "))
        return endsWith(text, " type is not list") || endsWith(text, " type is not tuple");
    if (!startsWith(text, "Type of "))
        return false;
    at = std::strlen("Type of ");
    if (!skipNumber(text, at))
        return false;
    const std::string rest = text.substr(at);
    for (const char* wanted : {"th arg should be 'int'. Passed is '", "th arg should be 'float'. Passed is '",
                               "th arg should be 'str'. Passed is '", "th arg should be 'bool'. Passed is '",
                               "th arg should be one of 'list;method;function'. Passed is '"}) {
        if (startsWith(rest, wanted))
            return rest.size() > std::strlen(wanted) + 1 && endsWith(rest, "'");
    }
    return false;
}

// After a call: an error pending must be one TypeError of ours; `failed` says one must be.
void expectOutcome(bool failed, const char* call)
{
    if (!PyErr_Occurred()) {
        if (failed)
            fail(std::string(call) + " failed without a Python error");
        return;
    }
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) {
        PyErr_Print();
        fail(std::string(call) + " left an error other than TypeError");
    }
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PyObject* text = value ? PyObject_Str(value) : nullptr;
    const char* utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
    const std::string message = utf8 ? utf8 : "<no text>";
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    if (PyErr_Occurred() || !knownMessage(message))
        fail(std::string(call) + " raised an unknown TypeError: " + message);
}

PyObject* helper(const char* name)
{
    PyObject* object = PyDict_GetItemString(helpers, name);
    Py_INCREF(object);
    return object;
}

void push(std::vector<PyObject*>& stack, PyObject* object)
{
    if (!object) {
        PyErr_Clear();
        return;
    }
    if (stack.size() >= 64) {
        Py_DECREF(object);
        return;
    }
    stack.push_back(object);
}

// Takes up to n values off the stack into a new list, oldest first.
PyObject* popList(std::vector<PyObject*>& stack, std::size_t n)
{
    n = std::min(n, stack.size());
    PyObject* list = PyList_New(static_cast<Py_ssize_t>(n));
    for (std::size_t i = 0; i < n; ++i)
        PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), stack[stack.size() - n + i]);
    stack.resize(stack.size() - n);
    return list;
}

std::vector<PyObject*> build(Input& input)
{
    std::vector<PyObject*> stack;
    while (input.more()) {
        const std::uint8_t op = input.byte();
        switch (op % 16) {
        case 0:
            push(stack, PyLong_FromLong(static_cast<std::int8_t>(input.byte())));
            break;
        case 1: {
            // Up to 64 bytes: far past the 64-bit range.
            const std::uint8_t* bytes = nullptr;
            const std::size_t n = input.take(input.byte() % 65, &bytes);
            std::string hex = op & 0x10 ? "-0x0" : "0x0";
            for (std::size_t i = 0; i < n; ++i) {
                static const char digits[] = "0123456789abcdef";
                hex += digits[bytes[i] >> 4];
                hex += digits[bytes[i] & 15];
            }
            push(stack, PyLong_FromString(hex.c_str(), nullptr, 16));
            break;
        }
        case 2: {
            const std::uint8_t* bytes = nullptr;
            double value = 0;
            const std::size_t n = input.take(sizeof value, &bytes);
            std::memcpy(&value, bytes, n);
            push(stack, PyFloat_FromDouble(value));
            break;
        }
        case 3:
            push(stack, PyBool_FromLong(op & 0x10));
            break;
        case 4:
            push(stack, Py_NewRef(Py_None));
            break;
        case 5: {
            // Undecodable bytes become lone surrogates; NULs stay.
            const std::uint8_t* bytes = nullptr;
            const std::size_t n = input.take(input.byte() % 32, &bytes);
            push(stack, PyUnicode_DecodeUTF8(reinterpret_cast<const char*>(bytes), static_cast<Py_ssize_t>(n),
                                             "surrogateescape"));
            break;
        }
        case 6:
            push(stack, popList(stack, input.byte() % 8));
            break;
        case 7: {
            PyObject* list = popList(stack, input.byte() % 8);
            push(stack, PyList_AsTuple(list));
            Py_DECREF(list);
            break;
        }
        case 8: {
            PyObject* list = popList(stack, 2 * (input.byte() % 4));
            PyObject* dict = PyDict_New();
            for (Py_ssize_t i = 0; i + 1 < PyList_GET_SIZE(list); i += 2) {
                if (PyDict_SetItem(dict, PyList_GET_ITEM(list, i), PyList_GET_ITEM(list, i + 1)) < 0)
                    PyErr_Clear(); // an unhashable key
            }
            Py_DECREF(list);
            push(stack, dict);
            break;
        }
        case 9:
            // A list that contains itself, once or twice (its conversion would double).
            if (!stack.empty() && PyList_Check(stack.back())) {
                for (int i = 0; i <= (op >> 4) % 2; ++i)
                    PyList_Append(stack.back(), stack.back());
            }
            break;
        case 10: {
            PyObject* items = popList(stack, input.byte() % 4);
            PyObject* type = helper("MyList");
            push(stack, PyObject_CallOneArg(type, items));
            Py_DECREF(type);
            Py_DECREF(items);
            break;
        }
        case 11:
            push(stack, helper("function"));
            break;
        case 12:
            push(stack, helper("method"));
            break;
        case 13:
            push(stack, helper("builtin"));
            break;
        case 14:
            push(stack, helper("text"));
            break;
        case 15:
            push(stack, PyBytes_FromStringAndSize("b\0", 2));
            break;
        }
    }
    return stack;
}

void release(std::vector<PyObject*>& stack)
{
    for (PyObject* object : stack)
        Py_DECREF(object);
    stack.clear();
    // Lists that contain themselves go with the cycle collector.
    static int runs = 0;
    if (++runs % 64 == 0)
        PyGC_Collect();
}

} // namespace

// A program logged on to nothing: a task cache without a connection, so that the shared
// models stay empty.
class FuzzHost : public PyHost {
public:
    CacheManager* cacheManager() const override { return cache; }
    CacheManager* cache = nullptr;
};

FuzzHost fuzzHost;

// The API's messages, by their fixed beginnings.
bool knownApiMessage(const std::string& text)
{
    static const char* const prefixes[] = {"Task event ", "Message event ", "Attachment event ",
                                           "Tag type does not support: ", "Attachment group id ",
                                           "Attachment name is empty", "Status with id = ", "Invalid argument: "};
    for (const char* prefix : prefixes) {
        if (startsWith(text, prefix))
            return true;
    }
    return false;
}

void expectApiOutcome(const std::function<PyObject*()>& call, const char* name)
{
    try {
        PyObject* result = call();
        if (!result || PyErr_Occurred())
            fail(std::string(name) + " left a Python error or no result");
        Py_DECREF(result);
    } catch (const Vimu::Error& error) {
        const std::string text = error.msg().isEmpty() ? std::string() : std::string(error.msg().utf8());
        if (PyErr_Occurred() || !knownApiMessage(text))
            fail(std::string(name) + " failed with an unknown message: " + text);
    }
}

std::unique_ptr<PyEvent> payloadOf(int kind, const QVariant& value, const QVariant& flag, int tagKind)
{
    if (kind == 0)
        return std::make_unique<PyTest>();
    if (kind == 1 || kind == 10 || kind == 1200) {
        auto message = std::make_unique<PyMessage>(kind);
        message->hashtags = {1, 2};
        message->newAttachments = {AttachmentRecord()};
        message->existingAttachments = {AttachmentRecord()};
        return message;
    }
    if (kind == 100)
        return std::make_unique<PyTask>(kind, QList<qint64>{1, 2});
    if (kind == 1100 || kind == 1101)
        return std::make_unique<PyTaskManage>(kind, QList<qint64>{1}, QList<qint64>{2}, QStringList{"x"});
    if (kind == 121)
        return std::make_unique<PyTaskPropTag>(kind, QList<qint64>{1}, value, flag, value, tagKind);
    if (kind == 119 || kind == 128 || kind == 13 || kind == 14 || kind == 1011)
        return std::make_unique<PyTaskProp>(kind, QList<qint64>{1}, value);
    return std::make_unique<PyTaskPropExtended>(kind, QList<qint64>{1}, value, flag);
}

// Every event-mode function on payloads of two kinds with these values.
void driveEventApi(const QVariant& value, const QVariant& flag, int selector)
{
    using namespace PyEventApi;
    static const int kinds[] = {0,   1,   10,  12,  13,  14,  100, 110, 111, 112,  113,  114,  115,  116, 117, 118,
                                119, 121, 123, 124, 125, 126, 127, 128, 129, 1010, 1011, 1100, 1101, 1200};
    const int number = 1 + selector % 7;
    const int tagKind = selector % 9 - 1;
    const QString text = value.toString();
    // Two kinds an input, so that a run stays short: over the corpus every kind comes up.
    constexpr int kindCount = static_cast<int>(std::size(kinds));
    for (const int kind : {kinds[selector % kindCount], kinds[(selector / 3 + 11) % kindCount]}) {
        const std::unique_ptr<PyEvent> event = payloadOf(kind, value, flag, tagKind);
        PyEvent& e = *event;
        const auto none = [] { Py_RETURN_NONE; };
        expectApiOutcome([&] { return event_message_id(e); }, "event_message_id");
        expectApiOutcome([&] { return event_task_ids(e); }, "event_task_ids");
        expectApiOutcome([&] { return event_to_task_ids(e); }, "event_to_task_ids");
        expectApiOutcome([&] { return event_to_task_names(e); }, "event_to_task_names");
        expectApiOutcome([&] { return event_attach_ids(e); }, "event_attach_ids");
        expectApiOutcome([&] { return existing_attach_ids(e); }, "existing_attach_ids");
        expectApiOutcome([&] { return task_new_value(e, number); }, "task_new_value");
        expectApiOutcome([&] { return task_event_flag(e, number); }, "task_event_flag");
        expectApiOutcome([&] { return task_event_tag(e, number); }, "task_event_tag");
        expectApiOutcome([&] { return message_data(e); }, "message_data");
        expectApiOutcome([&] { return pyFromQString(message_text(e)); }, "message_text");
        expectApiOutcome([&] { return message_resources(e); }, "message_resources");
        expectApiOutcome([&] { return message_attach_ids(e); }, "message_attach_ids");
        expectApiOutcome([&] { return message_hashtags(e); }, "message_hashtags");
        expectApiOutcome([&] { return message_new_value(e, number); }, "message_new_value");
        expectApiOutcome([&] { return message_event_flag(e); }, "message_event_flag");
        expectApiOutcome([&] { return attach_new_value(e, number); }, "attach_new_value");
        expectApiOutcome([&] { return attach_data(e, selector % 4 - 1); }, "attach_data");
        expectApiOutcome([&] { message_set_new_value(e, number, value); return none(); }, "message_set_new_value");
        expectApiOutcome([&] { attach_set_new_value(e, number, value); return none(); }, "attach_set_new_value");
        expectApiOutcome([&] { message_set_html_text(e, number, text); return none(); }, "message_set_html_text");
        expectApiOutcome([&] { message_set_client_visible(e, number, value.toBool()); return none(); },
                         "message_set_client_visible");
        expectApiOutcome([&] { message_set_approved(e, number, value.toBool()); return none(); },
                         "message_set_approved");
        expectApiOutcome([&] { message_set_work_time(e, number, value.toInt()); return none(); },
                         "message_set_work_time");
        expectApiOutcome([&] { message_set_new_status(e, number, value.toLongLong()); return none(); },
                         "message_set_new_status");
        expectApiOutcome([&] { message_remove_attach(e, number, value.toInt()); return none(); },
                         "message_remove_attach");
        expectApiOutcome([&] { message_change_hashtags(e, value.toList(), selector & 1); return none(); },
                         "message_change_hashtags");
        expectApiOutcome([&] { attach_set_name(e, selector % 3 - 1, text); return none(); }, "attach_set_name");
        expectApiOutcome([&] { attach_set_as_link(e, 0, value.toBool(), text); return none(); },
                         "attach_set_as_link");
        expectApiOutcome([&] { attach_set_review(e, 0, text); return none(); }, "attach_set_review");
        // The new values the setters left behind read back like any other.
        expectApiOutcome([&] { return message_new_value(e, number); }, "message_new_value after set");
        expectApiOutcome([&] { return attach_new_value(e, number); }, "attach_new_value after set");
    }
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The interpreter's caches make the mallocs and frees of one input differ often, and
    // each time the fuzzer would run the input again under a whole-heap leak check; leaks
    // still show in the check at exit. A flag given on the command line wins.
    static std::vector<char*> arguments;
    static char noLeakRuns[] = "-detect_leaks=0";
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, noLeakRuns);
    arguments.push_back(nullptr);
    *argc = static_cast<int>(arguments.size()) - 1;
    *argv = arguments.data();

    // Every Python object from malloc, so that the sanitizers see each one (a stale
    // reference, an object leaked); the start-up below keeps this pre-initialisation.
    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    preconfig.utf8_mode = 1;
    preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
    if (PyStatus_Exception(Py_PreInitialize(&preconfig)))
        fail("Python does not pre-initialise");
    pyStartSettings().home = pythonSystemHome();
    if (!pyInitializeInterpreter({}))
        fail("Python does not start");
    PyGuard guard;
    helpers = PyDict_New();
    PyDict_SetItemString(helpers, "__builtins__", PyEval_GetBuiltins());
    PyObject* result = PyRun_String("class MyList(list): pass\n"
                                    "class MyStr(str): pass\n"
                                    "class Thing:\n"
                                    "    def method(self): pass\n"
                                    "def function(): pass\n"
                                    "method = Thing().method\n"
                                    "builtin = len\n"
                                    "text = MyStr('sub')\n",
                                    Py_file_input, helpers, helpers);
    if (!result)
        fail("the helper values cannot be built");
    Py_DECREF(result);

    static int appArgc = 1;
    static char appName[] = "args_fuzz";
    static char* appArgv[] = {appName, nullptr};
    static QCoreApplication app(appArgc, appArgv);
    // The task cache's rows and models are the base library's counted objects.
    Vimu::init();
    fuzzHost.cache = new CacheManager;
    setPyHost(&fuzzHost);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    PyGuard guard;
    Input input{data, size};
    std::vector<PyObject*> stack = build(input);

    const std::size_t count = std::min<std::size_t>(stack.size(), pyMaxArgs);
    PyObject* args = PyTuple_New(static_cast<Py_ssize_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        PyTuple_SET_ITEM(args, static_cast<Py_ssize_t>(i), Py_NewRef(stack[stack.size() - count + i]));

    // The parsers of every signature with as many arguments as the tuple has, and one more
    // that counts otherwise; list arguments convert as the objects below do.
    const QList<QByteArray>& formats = pyArgsFormats();
    const QByteArray& other = formats[static_cast<qsizetype>(size % formats.size())];
    for (const QByteArray& format : formats) {
        if (format.size() != static_cast<qsizetype>(count) && &format != &other)
            continue;
        ParsedArgs record;
        pyParseArgs(record, args, format.constData());
        expectOutcome(!record.ok, "pyParseArgs");
    }

    // The conversions: the whole tuple as the free-value functions take it, then each value.
    ParsedArgs free;
    const bool freeValues = pyParseFreeValues(free, args);
    expectOutcome(false, "pyParseFreeValues");
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); ++i) {
        PyObject* object = PyTuple_GET_ITEM(args, i);
        pyToVariant(object);
        expectOutcome(false, "pyToVariant");
        pyListToVariantList(object);
        expectOutcome(!PyList_Check(object), "pyListToVariantList");
    }

    // The plug-in API on payloads: the first two values as new value and flag.
    QVariant value = freeValues ? free.value : QVariant();
    QVariant flag;
    if (PyTuple_GET_SIZE(args) > 0) {
        flag = pyToVariant(PyTuple_GET_ITEM(args, 0));
        if (!freeValues)
            value = flag;
    }
    PyErr_Clear();
    driveEventApi(value, flag, static_cast<int>((size * 31 + (size ? data[0] : 0)) % 997));

    Py_DECREF(args);
    release(stack);
    return 0;
}
