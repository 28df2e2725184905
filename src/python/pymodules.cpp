#include "pymodules.h"

#include "pyclassesapi.h"
#include "pyconvert.h"
#include "pyerrors.h"
#include "pysession.h"

#include <vimu/string.h>

#include <array>
#include <utility>

namespace {

// API version of the module definitions: the interpreter's own.
constexpr int moduleApiVersion = 1013;

constexpr PyFunctionRow testRows[] = {
    {"test_args_list", PyEntryForm::Test, "O", "Test function with list argument"},
    {"test_args1", PyEntryForm::Test, "s", "Test function with 1 argument"},
    {"test_args2", PyEntryForm::Test, "Li", "Test function with 2 arguments"},
    {"test_args3", PyEntryForm::Test, "sLi", "Test function with 3 arguments"},
    {"test_args4", PyEntryForm::Test, "dsLi", "Test function with 4 arguments."},
    {"test_args5", PyEntryForm::Test, "dsLib", "Test function with 5 arguments."},
};

constexpr PyFunctionRow dbRows[] = {
    {"url", PyEntryForm::NoArgs, "", "Returns url to connection with database"},
    {"session_id", PyEntryForm::NoArgs, "", "Returns session id of connection with database"},
    {"is_connected", PyEntryForm::NoArgs, "", "Returns connection is connected"},
    {"proxy", PyEntryForm::NoArgs, "", "Returns connection proxy host if enabled"},
    {"is_debug_app", PyEntryForm::DebugApp, "", "Returns app has debug mode"},
};

constexpr PyFunctionRow durnaRows[] = {
    {"file_name_form_hash", PyEntryForm::Typed, "s", "Returns file name"},
    {"download_file", PyEntryForm::Typed, "sLs", "Download file"},
    {"download_thumbnail", PyEntryForm::Typed, "sL", "Download thumbnail"},
    {"durna_is_local", PyEntryForm::NoArgs, "", "Returns is local durnavel"},
    {"durna_is_connected", PyEntryForm::NoArgs, "", "Returns durnavel is connected"},
    {"durna_path", PyEntryForm::NoArgs, "", "Returns durnavel storage path"},
    {"durna_host", PyEntryForm::NoArgs, "", "Returns durnavel host"},
};

constexpr PyFunctionRow guiRows[] = {
    {"progress_bar", PyEntryForm::Typed, "sii", "Returns progress bar"},
    {"progress_bar_set_title", PyEntryForm::Typed, "is", "Sets title to progress bar"},
    {"progress_bar_title", PyEntryForm::Typed, "i", "Returns title from progress bar"},
    {"progress_bar_set_label", PyEntryForm::Typed, "is", "Sets label to progress bar"},
    {"progress_bar_label", PyEntryForm::Typed, "i", "Returns label from progress bar"},
    {"progress_bar_set_value", PyEntryForm::Typed, "ii", "Sets value to progress bar"},
    {"progress_bar_value", PyEntryForm::Typed, "i", "Returns value from progress bar"},
    {"progress_bar_set_range", PyEntryForm::Typed, "iii", "Sets min and max to progress bar"},
    {"progress_bar_min", PyEntryForm::Typed, "i", "Returns min from progress bar"},
    {"progress_bar_max", PyEntryForm::Typed, "i", "Returns max from progress bar"},
    {"progress_bar_reset", PyEntryForm::Typed, "i", "Resets value of progress bar"},
    {"progress_bar_show", PyEntryForm::Typed, "i", "Shows progress bar"},
    {"progress_bar_close", PyEntryForm::Typed, "i", "Closes progress bar"},
    {"progress_bar_hide_cancel", PyEntryForm::Typed, "i", "Hides cancel button"},
    {"progress_bar_was_canceled", PyEntryForm::Typed, "i", "Returns was canceled"},
    {"get_existing_directory", PyEntryForm::Typed, "s", "Opens get existing directory dialog"},
    {"get_open_file_name", PyEntryForm::Typed, "ss", "Opens get open file name dialog"},
    {"get_open_file_names", PyEntryForm::Typed, "ss", "Opens get open file names dialog"},
    {"get_save_file_name", PyEntryForm::Typed, "sss", "Opens get save file name dialog"},
    {"critical_box", PyEntryForm::Typed, "ss", "Shows critical box"},
    {"information_box", PyEntryForm::Typed, "ss", "Shows information box"},
    {"question_box", PyEntryForm::Typed, "ss", "Shows question box. Return answer (True/False)"},
    {"warning_box", PyEntryForm::Typed, "ss", "Shows warning box"},
    {"daccount", PyEntryForm::Typed, "sss", "Returns account dialog"},
    {"daccount_set_login", PyEntryForm::Typed, "is", "Sets login to account dialog"},
    {"daccount_exec", PyEntryForm::Typed, "i", "Executes account dialog. Returns result (True/False)"},
    {"daccount_login", PyEntryForm::Typed, "i", "Returns login from account dialog"},
    {"daccount_pass", PyEntryForm::Typed, "i", "Returns password from account dialog"},
    {"daccount_save", PyEntryForm::Typed, "isi", "Saves login and password from account dialog by key and by current user"},
    {"dinput", PyEntryForm::Typed, "isss", "Returns input dialog"},
    {"dinput_set_value_s", PyEntryForm::Typed, "is", "Sets string value to input dialog"},
    {"dinput_set_value_i", PyEntryForm::Typed, "ii", "Sets integer value to input dialog"},
    {"dinput_set_value_d", PyEntryForm::Typed, "id", "Sets float value to input dialog"},
    {"dinput_set_value_t", PyEntryForm::Typed, "is", "Sets time value(string  - ISO DateTime format) to input dialog"},
    {"dinput_set_value_c", PyEntryForm::Typed, "is", "Sets string value to combobox dialog"},
    {"dinput_exec", PyEntryForm::Typed, "i", "Executes input dialog. Returns result (True/False)"},
    {"dinput_value", PyEntryForm::Typed, "is", "Returns value from input dialog"},
    {"dinput_set_items", PyEntryForm::Typed, "iO", "Sets items"},
    {"dinput_items", PyEntryForm::Typed, "i", "Returns items"},
    {"dinput_set_range", PyEntryForm::Typed, "iii", "Sets min and max to input dialog"},
    {"dinput_min", PyEntryForm::Typed, "i", "Returns min from input dialog"},
    {"dinput_max", PyEntryForm::Typed, "i", "Returns max from input dialog"},
    {"dinput_set_display_format", PyEntryForm::Typed, "is", "Sets display format to input dialog"},
    {"dinput_display_format", PyEntryForm::Typed, "i", "Returns display format from input dialog"},
    {"message_editor", PyEntryForm::Typed, "iLLsOOOiLi", "Open message editor"},
    {"lunvex_open", PyEntryForm::Typed, "OOOi", "Open file in lunvex"},
    {"has_panel", PyEntryForm::Typed, "ss", "Returns whether panel exists"},
    {"new_panel", PyEntryForm::Typed, "ssss", "Returns new panel"},
    {"remove_panel", PyEntryForm::Typed, "ss", "Removes existing panel"},
    {"clear_panel", PyEntryForm::Typed, "ss", "Clears existing panel widget and callbacks"},
    {"set_panel_visible", PyEntryForm::Typed, "ssb", "Sets panel visible/hidden or active/inactive depending on panel type"},
    {"add_callback", PyEntryForm::Typed, "sssC", "Register custom callback function"},
    {"remove_callback", PyEntryForm::Typed, "sssC", "Unregister custom callback function"},
};

constexpr PyFunctionRow coreRows[] = {
    {"application_dir", PyEntryForm::NoArgs, "", "Returns application directory"},
    {"python_api_dir", PyEntryForm::NoArgs, "", "Returns py-frontend directory"},
    {"print_info", PyEntryForm::Typed, "s", "Prints information"},
    {"print_warning", PyEntryForm::Typed, "s", "Prints warning"},
    {"print_error", PyEntryForm::Typed, "s", "Prints error"},
    {"print_debug", PyEntryForm::Typed, "is", "Prints debug"},
    {"start_timer", PyEntryForm::Typed, "si", "Starts timer"},
    {"stop_timer", PyEntryForm::Typed, "s", "Stops timer"},
    {"refresh_data", PyEntryForm::Typed, "i", "Refreshs data. Input flags"},
    {"is_logon", PyEntryForm::NoArgs, "", "Returns status logon"},
    {"user_profile", PyEntryForm::NoArgs, "", "Returns user profile"},
    {"task_childen", PyEntryForm::Typed, "Lb", "Returns task children"},
    {"current_task", PyEntryForm::NoArgs, "", "Returns current task"},
    {"selected_tasks", PyEntryForm::NoArgs, "", "Returns selected tasks"},
    {"set_current_task", PyEntryForm::Typed, "L", "Sets current task"},
    {"to_do_task_list", PyEntryForm::Typed, "ib", "Returns To Do task list"},
    {"current_message", PyEntryForm::NoArgs, "", "Returns current message"},
    {"selected_messages", PyEntryForm::NoArgs, "", "Returns selected messages"},
    {"current_attachment", PyEntryForm::NoArgs, "", "Returns current attachment"},
    {"selected_attachments", PyEntryForm::NoArgs, "", "Returns selected attachments"},
    {"version_app", PyEntryForm::NoArgs, "", "Returns application version"},
    {"buildin_ostrivane", PyEntryForm::NoArgs, "", "Returns application use the build-in ostrivane"},
    {"version_python_api", PyEntryForm::NoArgs, "", "Returns python interface version"},
    {"has_perm_task", PyEntryForm::Typed, "Li", "Returns has permission task"},
    {"has_perm_message", PyEntryForm::Typed, "Li", "Returns has permission task"},
    {"has_perm_global", PyEntryForm::Typed, "i", "Returns has permission task"},
    {"notify_user", PyEntryForm::Typed, "sLb", "Notifies to user"},
    {"naming_convention", PyEntryForm::NoArgs, "", "Returns naming convention"},
    {"naming_conventions", PyEntryForm::NoArgs, "", "Returns naming conventions"},
};

constexpr PyFunctionRow actionRows[] = {
    {"new_action", PyEntryForm::Typed, "ssssi", "Returns new action"},
    {"add_menu", PyEntryForm::Typed, "sss", "Adds menu"},
    {"insert_menu", PyEntryForm::Typed, "isss", "Inserts menu"},
    {"remove_menu", PyEntryForm::Typed, "ss", "Removes menu"},
    {"actions_size", PyEntryForm::Typed, "s", "Returns size"},
    {"add_action", PyEntryForm::Typed, "ss", "Adds action"},
    {"insert_action", PyEntryForm::Typed, "iss", "Inserts action"},
    {"remove_action", PyEntryForm::Typed, "ss", "Removes action"},
    {"menu", PyEntryForm::Typed, "ss", "Returns menu"},
    {"action", PyEntryForm::Typed, "s", "Returns action"},
    {"action_name", PyEntryForm::Typed, "s", "Returns action name"},
    {"action_is_visible", PyEntryForm::Typed, "s", "Returns action is visible"},
    {"action_is_enabled", PyEntryForm::Typed, "s", "Returns action is enabled"},
    {"action_set_name", PyEntryForm::Typed, "ss", "Sets action name"},
    {"action_set_icon", PyEntryForm::Typed, "ss", "Sets action icon"},
    {"action_is_checkable", PyEntryForm::Typed, "s", "Returns action is checkable"},
    {"action_is_checked", PyEntryForm::Typed, "s", "Returns action is checked"},
    {"action_set_checkable", PyEntryForm::Typed, "sb", "Sets action checkable"},
    {"action_set_checked", PyEntryForm::Typed, "sb", "Sets action checked"},
    {"action_set_visible", PyEntryForm::Typed, "sb", "Sets action is visible"},
    {"action_set_enabled", PyEntryForm::Typed, "sb", "Sets action is enabled"},
    {"has_action", PyEntryForm::Typed, "ss", "Has action"},
    {"has_menu", PyEntryForm::Typed, "ss", "Has menu"},
    {"add_separator", PyEntryForm::Typed, "s", "Adds separator"},
    {"insert_separator", PyEntryForm::Typed, "is", "Inserts separator"},
};

constexpr PyFunctionRow classesRows[] = {
    {"event_message_id", PyEntryForm::Typed, "i", "Returns event message id"},
    {"message_data", PyEntryForm::Typed, "iL", "Returns data of message"},
    {"message_text_plain", PyEntryForm::Typed, "iL", "Returns text of message as plain"},
    {"message_text_html", PyEntryForm::Typed, "iL", "Returns text of message as html"},
    {"message_set_html_text", PyEntryForm::Typed, "is", "Sets html text to message"},
    {"message_set_client_visible", PyEntryForm::Typed, "ib", "Sets flag of client visible to message"},
    {"message_set_work_time", PyEntryForm::Typed, "ii", "Sets work time(minutes) to message"},
    {"message_set_approved", PyEntryForm::Typed, "ib", "Sets flag approved to message"},
    {"message_attach_ids", PyEntryForm::Typed, "iL", "Returns attachment ids of message"},
    {"message_resources", PyEntryForm::Typed, "i", "Returns event message resources"},
    {"message_set_new_status", PyEntryForm::Typed, "iL", "Sets new task status to message creation or editing"},
    {"existing_attach_ids", PyEntryForm::Typed, "i", "Returns existing attachment ids of editing message. Existing attachment ids start after new attachment ids"},
    {"message_add_attach", PyEntryForm::Typed, "ibsssO", "Adds attachment to message"},
    {"message_remove_attach", PyEntryForm::Typed, "ii", "Removes new attachment from message"},
    {"message_hashtags", PyEntryForm::Typed, "iL", "Returns message hashtags"},
    {"message_add_hashtags", PyEntryForm::Typed, "iLO", "Adds message hashtags"},
    {"message_remove_hashtags", PyEntryForm::Typed, "iLO", "Removes message hashtags"},
    {"event_message_ids", PyEntryForm::Typed, "i", "Returns message ids"},
    {"message_new_value", PyEntryForm::Typed, "i", "Returns new value property of message"},
    {"message_set_new_value", PyEntryForm::FreeValues, "", "Sets new value property of message"},
    {"message_event_flag", PyEntryForm::Typed, "i", "Returns message event flag"},
    {"attach_hashtags", PyEntryForm::Typed, "iLi", "Returns attach hashtags"},
    {"attach_add_hashtags", PyEntryForm::Typed, "iLiO", "Adds attach hashtags"},
    {"attach_remove_hashtags", PyEntryForm::Typed, "iLiO", "Removes attach hashtags"},
    {"event_attach_ids", PyEntryForm::Typed, "i", "Returns attach ids"},
    {"attach_new_value", PyEntryForm::Typed, "i", "Returns new value property of attachment"},
    {"attach_set_new_value", PyEntryForm::FreeValues, "", "Sets new value property of attachment"},
    {"attach_event_flag", PyEntryForm::Typed, "i", "Returns attachment event flag"},
    {"attach_data", PyEntryForm::Typed, "iLi", "Returns data of attachment"},
    {"attach_set_name", PyEntryForm::Typed, "iis", "Sets attachment name"},
    {"attach_set_comment", PyEntryForm::Typed, "iLis", "Sets attachment comment"},
    {"attach_set_approved", PyEntryForm::Typed, "iLib", "Sets attachment approved status"},
    {"attach_set_as_link", PyEntryForm::Typed, "iibs", "Sets attachment type"},
    {"attach_set_review", PyEntryForm::Typed, "iis", "Sets attachment review hash"},
    {"event_task_ids", PyEntryForm::Typed, "i", "Returns task ids"},
    {"event_to_task_ids", PyEntryForm::Typed, "i", "Returns destination task parent ids"},
    {"event_to_task_names", PyEntryForm::Typed, "i", "Returns destination task names"},
    {"task_data", PyEntryForm::Typed, "L", "Returns data of task"},
    {"task_start", PyEntryForm::Typed, "L", "Returns start of task"},
    {"task_stop", PyEntryForm::Typed, "L", "Returns stop time of task"},
    {"task_payments", PyEntryForm::Typed, "L", "Returns payments of task"},
    {"task_allocated", PyEntryForm::Typed, "L", "Returns task allocated users/resources"},
    {"task_messages", PyEntryForm::Typed, "L", "Returns task messages"},
    {"task_attachments", PyEntryForm::Typed, "L", "Returns task attachmehts"},
    {"task_hashtags", PyEntryForm::Typed, "L", "Returns task hashtags"},
    {"task_tag_ids", PyEntryForm::Typed, "L", "Returns tags of task"},
    {"task_check_ids", PyEntryForm::Typed, "L", "Returns checks of task"},
    {"task_status", PyEntryForm::Typed, "L", "Returns task status"},
    {"task_possible_statuses", PyEntryForm::Typed, "L", "Returns task possible statuses"},
    {"task_user_note", PyEntryForm::Typed, "L", "Returns task user note"},
    {"tag_name", PyEntryForm::Typed, "L", "Returns tag name"},
    {"tag_value", PyEntryForm::Typed, "LL", "Returns tag value"},
    {"tag_type", PyEntryForm::Typed, "L", "Returns tag type"},
    {"tag_elements", PyEntryForm::Typed, "L", "Returns tag elements"},
    {"tag_flags", PyEntryForm::Typed, "L", "Returns tag flags"},
    {"tag_set_int", PyEntryForm::Typed, "LLi", "Sets tag integer value"},
    {"tag_set_enum", PyEntryForm::Typed, "LLL", "Sets tag enum element value"},
    {"tag_set_real", PyEntryForm::Typed, "LLd", "Sets tag real value"},
    {"tag_set_str", PyEntryForm::Typed, "LLs", "Sets tag string value"},
    {"tag_set_multi_enum", PyEntryForm::Typed, "LLO", "Sets tag enum elements value"},
    {"tag_set_user", PyEntryForm::Typed, "LLL", "Sets tag user value"},
    {"tag_set_multi_user", PyEntryForm::Typed, "LLO", "Sets tag users value"},
    {"tag_clear", PyEntryForm::Typed, "LL", "Clears tag value"},
    {"check_name", PyEntryForm::Typed, "L", "Returns check name"},
    {"check_description", PyEntryForm::Typed, "L", "Returns check description"},
    {"check_value", PyEntryForm::Typed, "LL", "Returns check value"},
    {"check_order", PyEntryForm::Typed, "LL", "Returns check order"},
    {"check_set", PyEntryForm::Typed, "LLi", "Sets check value"},
    {"users", PyEntryForm::NoArgs, "", "Returns user list"},
    {"activities", PyEntryForm::NoArgs, "", "Returns activity list"},
    {"statuses", PyEntryForm::NoArgs, "", "Returns status list"},
    {"task_set_name", PyEntryForm::Typed, "Ls", "Sets task name"},
    {"task_set_activity", PyEntryForm::Typed, "LL", "Sets task activity"},
    {"task_set_status", PyEntryForm::Typed, "LL", "Sets task status"},
    {"task_set_priority", PyEntryForm::Typed, "Li", "Sets task priority"},
    {"task_set_flag", PyEntryForm::Typed, "Lib", "Sets task flag"},
    {"task_set_progress", PyEntryForm::Typed, "Ld", "Sets task progress"},
    {"task_set_planned_time", PyEntryForm::Typed, "Ld", "Sets task planned time"},
    {"task_set_start", PyEntryForm::Typed, "Ld", "Sets task start"},
    {"task_set_finish", PyEntryForm::Typed, "Ld", "Sets task finish"},
    {"task_set_budget", PyEntryForm::Typed, "Ld", "Sets task budget"},
    {"task_drop_budget", PyEntryForm::Typed, "L", "Drops task budget"},
    {"task_set_allocated", PyEntryForm::Typed, "Li", "Sets task allocated"},
    {"task_remove_allocated", PyEntryForm::Typed, "Li", "Removes task allocated"},
    {"task_add_hashtags", PyEntryForm::Typed, "LO", "Adds task hashtags"},
    {"task_remove_hashtags", PyEntryForm::Typed, "LO", "Removes task hashtags"},
    {"task_add_checks", PyEntryForm::Typed, "LO", "Adds task checks"},
    {"task_remove_checks", PyEntryForm::Typed, "LO", "Removes task checks"},
    {"task_set_user_note", PyEntryForm::Typed, "Ls", "Sets task user note"},
    {"task_new_value", PyEntryForm::Typed, "i", "Returns new value property of task"},
    {"task_set_new_value", PyEntryForm::FreeValues, "", "Sets new value property of task"},
    {"task_event_flag", PyEntryForm::Typed, "i", "Returns task event flag"},
    {"task_event_tag", PyEntryForm::Typed, "i", "Returns task event tag"},
    {"universe", PyEntryForm::NoArgs, "", "Returns universe"},
};
PySession* sessionForCall()
{
    PySession* session = PySession::instance();
    if (!session)
        pyRaiseValueError("Python session is not available");
    return session;
}

PyObject* notImplemented(const PyFunctionRow& row)
{
    return pyRaiseValueError(Vimu::String("'%1' function is not implemented").a(Vimu::String(row.name)));
}

// Runs the implementation. An error already pending (a list argument that did not convert)
// is kept aside while it runs and ends the call unless the implementation raised its own.
PyObject* implement(const PyFunctionRow& row, PySession& session, ParsedArgs& args)
{
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    const PyImplementation implementation = row.implementation ? row.implementation : pyApiImplementation(row.name);
    PyObject* result = implementation ? implementation(session, args) : notImplemented(row);
    if (PyErr_Occurred()) {
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
    } else if (type) {
        PyErr_Restore(type, value, traceback);
    }
    if (PyErr_Occurred()) {
        Py_XDECREF(result);
        return nullptr;
    }
    return result;
}

PyObject* call(const PyFunctionRow& row, PyObject* args)
{
    ParsedArgs parsed;
    switch (row.form) {
    case PyEntryForm::DebugApp:
        return PyLong_FromLong(0);
    case PyEntryForm::Test:
        return pyTestArgs(row.name, row.signature, args);
    case PyEntryForm::NoArgs:
        parsed.ok = true;
        break;
    case PyEntryForm::Typed:
        pyParseArgs(parsed, args, row.signature);
        if (!parsed.ok)
            return nullptr;
        break;
    case PyEntryForm::FreeValues:
        if (!pyParseFreeValues(parsed, args)) {
            if (PyErr_Occurred())
                return nullptr;
            Py_RETURN_NONE;
        }
        break;
    }
    PySession* session = sessionForCall();
    if (!session)
        return nullptr;
    if (row.form == PyEntryForm::Typed) {
        for (int n = 0; row.signature[n]; ++n) {
            if (row.signature[n] == 'O')
                parsed.list(n) = pyListToVariantList(parsed.O(n));
        }
    }
    return implement(row, *session, parsed);
}

constexpr int callingConvention(PyEntryForm form)
{
    return form == PyEntryForm::NoArgs || form == PyEntryForm::DebugApp ? METH_NOARGS : METH_VARARGS;
}

// One entry point per row, made by the compiler from the row's place in its table.
template <const PyFunctionRow* rows, std::size_t index> PyObject* entry(PyObject*, PyObject* args)
{
    return call(rows[index], args);
}

template <const PyFunctionRow* rows, std::size_t... index>
constexpr std::array<PyMethodDef, sizeof...(index) + 1> methodTable(std::index_sequence<index...>)
{
    return {{{rows[index].name, entry<rows, index>, callingConvention(rows[index].form), rows[index].doc}...,
             {nullptr, nullptr, 0, nullptr}}};
}

template <const PyFunctionRow* rows, std::size_t count> struct Module {
    static inline std::array<PyMethodDef, count + 1> methods = methodTable<rows>(std::make_index_sequence<count>());
    static inline PyModuleDef definition = {
        PyModuleDef_HEAD_INIT, nullptr, nullptr, -1, nullptr, nullptr, nullptr, nullptr, nullptr};

    static PyObject* create() { return PyModule_Create2(&definition, moduleApiVersion); }
};

struct Registered {
    PyModuleTable table;
    PyObject* (*create)();
};

template <const PyFunctionRow* rows, std::size_t count>
Registered define(const PyFunctionRow (&)[count], const char* name, const char* doc)
{
    using M = Module<rows, count>;
    M::definition.m_name = name;
    M::definition.m_doc = doc;
    M::definition.m_size = -1; // no per-module state
    M::definition.m_methods = M::methods.data();
    return {{name, doc, rows, static_cast<int>(count)}, &M::create};
}

// Built on first use, before the interpreter starts.
const QList<Registered>& registered()
{
    static const QList<Registered> modules = {
        define<testRows>(testRows, "py_pellora_test", "Pellora python API 1.0"),
        define<dbRows>(dbRows, "py_pellora_db", "Pellora python API 1.0"),
        define<durnaRows>(durnaRows, "py_pellora_durna", "Pellora python API 1.0"),
        define<guiRows>(guiRows, "py_pellora_gui", "Pellora python API 1.0"),
        define<coreRows>(coreRows, "py_pellora_core", "Pellora python API 1.1"),
        define<actionRows>(actionRows, "py_pellora_action", "Pellora python API 1.0"),
        define<classesRows>(classesRows, "py_pellora_classes", "Pellora python API 1.0")};
    return modules;
}

} // namespace

const QList<PyModuleTable>& pyModuleTables()
{
    static const QList<PyModuleTable> tables = [] {
        QList<PyModuleTable> list;
        for (const Registered& module : registered())
            list.append(module.table);
        return list;
    }();
    return tables;
}

QList<PyBuiltinModule> pyBuiltinModules()
{
    QList<PyBuiltinModule> list;
    for (const Registered& module : registered())
        list.append({module.table.name, module.create});
    return list;
}
