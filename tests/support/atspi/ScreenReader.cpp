// A screen reader's ears, for the tests: a program of its own that joins the
// accessibility bus through libatspi, as Orca does, finds the application of
// the process it is given, and tells on its standard output, one JSON object
// a line, what that application says and shows over the bus.
//
//   screen_reader PID
//
// As it starts it listens to the events a screen reader speaks from (state
// changes, property changes, focus, window activation, announcements) and
// says {"ready": ...} once the application is on the bus. Every event of
// that application is then a line {"event": "object:state-changed:selected",
// "detail1": 1, "role": "page tab", "name": "Board", "description": "...",
// "states": [...], "path": "...", "data": "..."}; a control taking the keys
// also tells "holders", the paths of the objects that hold it, nearest
// first. Commands, one a line on its standard input:
//   tree          the application's objects that show, with their role,
//                 name, states, value, text and children: {"tree": {...}}
//   sync N        {"sync": N} once every event the application sent before
//                 it answered a call made now has been told
//   apps          every application on the bus, this one too:
//                 {"apps": [{"name": ..., "pid": ...}, ...]}
// A window of another application that opens or takes the keys is told as
// {"elsewhere": "window:activate", "application": ..., "pid": ..., "name": ...}.
// It reads through libatspi's own cache, as a screen reader does: what it
// read once it knows again only from the events the application sends.
#include <atspi/atspi.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using nlohmann::json;

// The reader meets a program under test: what it reads is bounded, so that
// a tree that loops or never ends cannot hold it.
constexpr int maxDepth = 80;
constexpr int maxNodes = 30000;
constexpr int maxChildren = 4000;
constexpr std::size_t maxText = 4000;

AtspiAccessible* app = nullptr;
guint appPid = 0;

void say(const json& line) {
    std::cout << line.dump(-1, ' ', false, json::error_handler_t::replace) << "\n" << std::flush;
}

std::string owned(gchar* text) {
    if (!text) return {};
    std::string out(text);
    g_free(text);
    if (out.size() > maxText) out.resize(maxText);
    return out;
}

void forget(GError*& error) {
    if (error) g_error_free(error);
    error = nullptr;
}

std::string pathOf(AtspiAccessible* object) {
    const char* path = ATSPI_OBJECT(object)->path;
    return path ? path : "";
}

json statesOf(AtspiAccessible* object) {
    json states = json::array();
    AtspiStateSet* set = atspi_accessible_get_state_set(object);
    if (!set) return states;
    GArray* all = atspi_state_set_get_states(set);
    auto* kinds = static_cast<GEnumClass*>(g_type_class_ref(atspi_state_type_get_type()));
    for (guint i = 0; all && i < all->len; ++i) {
        const GEnumValue* kind = g_enum_get_value(kinds, g_array_index(all, AtspiStateType, i));
        if (kind) states.push_back(kind->value_nick);
    }
    g_type_class_unref(kinds);
    if (all) g_array_free(all, TRUE);
    g_object_unref(set);
    return states;
}

json nodeOf(AtspiAccessible* object, int depth, int& count) {
    GError* error = nullptr;
    json node;
    ++count;
    node["path"] = pathOf(object);
    node["role"] = owned(atspi_accessible_get_role_name(object, &error));
    forget(error);
    node["name"] = owned(atspi_accessible_get_name(object, &error));
    forget(error);
    node["states"] = statesOf(object);
    if (AtspiValue* value = atspi_accessible_get_value_iface(object)) {
        node["value"] = atspi_value_get_current_value(value, &error);
        forget(error);
        g_object_unref(value);
    }
    // The text of what the user types in; a label's text is its name.
    const bool editable =
        std::find(node["states"].begin(), node["states"].end(), "editable") != node["states"].end();
    AtspiText* text = editable ? atspi_accessible_get_text_iface(object) : nullptr;
    if (text) {
        const int length = atspi_text_get_character_count(text, &error);
        forget(error);
        node["text"] = owned(atspi_text_get_text(text, 0, std::min(length, int(maxText)), &error));
        forget(error);
        g_object_unref(text);
    }
    json children = json::array();
    const bool showing =
        std::find(node["states"].begin(), node["states"].end(), "showing") != node["states"].end();
    // What does not show is not read, nor what is under it.
    if ((showing || depth == 0) && depth < maxDepth) {
        const int n = atspi_accessible_get_child_count(object, &error);
        forget(error);
        for (int i = 0; i < n && i < maxChildren && count < maxNodes; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
            forget(error);
            if (!child) continue;
            children.push_back(nodeOf(child, depth + 1, count));
            g_object_unref(child);
        }
    }
    node["children"] = std::move(children);
    return node;
}

bool ofProcess(AtspiAccessible* object) {
    GError* error = nullptr;
    const guint pid = atspi_accessible_get_process_id(object, &error);
    forget(error);
    return pid == appPid;
}

// An object of the application found: one connection to the bus holds them.
bool ours(AtspiAccessible* object) {
    return app && object && ATSPI_OBJECT(object)->app == ATSPI_OBJECT(app)->app;
}

json applicationOf(AtspiAccessible* object) {
    GError* error = nullptr;
    json out{{"pid", atspi_accessible_get_process_id(object, &error)}};
    forget(error);
    AtspiAccessible* application = atspi_accessible_get_application(object, &error);
    forget(error);
    out["application"] = application ? owned(atspi_accessible_get_name(application, &error)) : "";
    forget(error);
    if (application) g_object_unref(application);
    return out;
}

void heard(AtspiEvent* event, void*) {
    if (!event || !event->source) return;
    GError* error = nullptr;
    if (!ours(event->source)) {
        // What a screen reader would speak of another program's window.
        const std::string type = event->type ? event->type : "";
        if (type.rfind("window:", 0) != 0) return;
        json line = applicationOf(event->source);
        line["elsewhere"] = type;
        line["name"] = owned(atspi_accessible_get_name(event->source, &error));
        forget(error);
        say(line);
        return;
    }
    json line;
    line["event"] = event->type ? event->type : "";
    line["detail1"] = event->detail1;
    line["detail2"] = event->detail2;
    line["path"] = pathOf(event->source);
    line["role"] = owned(atspi_accessible_get_role_name(event->source, &error));
    forget(error);
    line["name"] = owned(atspi_accessible_get_name(event->source, &error));
    forget(error);
    line["description"] = owned(atspi_accessible_get_description(event->source, &error));
    forget(error);
    // A menu's items are in no tree (a menu is a popup, not a window of
    // the application's): what is heard of them is what their events say.
    line["states"] = statesOf(event->source);
    // Where a control taking the keys stands: the objects that hold it, as
    // they are read now, nearest first, so that a move onto a control of
    // another screen or window is told from one inside the shown one.
    if (line["event"] == "object:state-changed:focused" && event->detail1 == 1) {
        json holders = json::array();
        AtspiAccessible* up = atspi_accessible_get_parent(event->source, &error);
        forget(error);
        for (int depth = 0; up && depth < maxDepth; ++depth) {
            holders.push_back(pathOf(up));
            AtspiAccessible* next = atspi_accessible_get_parent(up, &error);
            forget(error);
            g_object_unref(up);
            up = next;
        }
        if (up) g_object_unref(up);
        line["holders"] = std::move(holders);
    }
    if (G_VALUE_HOLDS_STRING(&event->any_data)) {
        const char* data = g_value_get_string(&event->any_data);
        line["data"] = data ? data : "";
    }
    say(line);
}

// Every event that the application sent before it answered this call has
// come in by now (the bus keeps one sender's messages in order): the queue
// is emptied before the answer is told.
void sync(const std::string& token) {
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(app, &error);
    forget(error);
    if (attributes) g_hash_table_unref(attributes);
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    say({{"sync", token}});
}

gboolean command(GIOChannel* channel, GIOCondition condition, gpointer) {
    if (condition & (G_IO_HUP | G_IO_ERR)) std::_Exit(0);
    gchar* text = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &text, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF) std::_Exit(0);
    if (status != G_IO_STATUS_NORMAL || !text) return TRUE;
    std::string line(text);
    g_free(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line == "tree") {
        int count = 0;
        say({{"tree", nodeOf(app, 0, count)}, {"nodes", count}});
    } else if (line.rfind("sync ", 0) == 0) {
        sync(line.substr(5));
    } else if (line == "apps") {
        json apps = json::array();
        AtspiAccessible* desktop = atspi_get_desktop(0);
        GError* error = nullptr;
        const int n = desktop ? atspi_accessible_get_child_count(desktop, &error) : 0;
        forget(error);
        for (int i = 0; i < n && i < maxChildren; ++i) {
            AtspiAccessible* each = atspi_accessible_get_child_at_index(desktop, i, &error);
            forget(error);
            if (!each) continue;
            json one{{"name", owned(atspi_accessible_get_name(each, &error))}};
            forget(error);
            one["pid"] = atspi_accessible_get_process_id(each, &error);
            forget(error);
            apps.push_back(std::move(one));
            g_object_unref(each);
        }
        if (desktop) g_object_unref(desktop);
        say({{"apps", apps}});
    } else if (line == "quit") {
        std::_Exit(0);
    } else {
        say({{"error", "no such command: " + line.substr(0, 80)}});
    }
    return TRUE;
}

AtspiAccessible* findApplication() {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return nullptr;
    GError* error = nullptr;
    AtspiAccessible* found = nullptr;
    const int n = atspi_accessible_get_child_count(desktop, &error);
    forget(error);
    for (int i = 0; i < n && !found; ++i) {
        AtspiAccessible* each = atspi_accessible_get_child_at_index(desktop, i, &error);
        forget(error);
        if (!each) continue;
        if (ofProcess(each))
            found = each;
        else
            g_object_unref(each);
    }
    g_object_unref(desktop);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::atoll(argv[1]) <= 0) {
        std::fprintf(stderr, "usage: screen_reader PID\n");
        return 2;
    }
    appPid = guint(std::atoll(argv[1]));
    if (atspi_init() < 0) {
        say({{"error", "the accessibility bus does not answer"}});
        return 1;
    }
    // Listening first: what the application says while it is looked for is
    // heard too.
    AtspiEventListener* listener = atspi_event_listener_new(heard, nullptr, nullptr);
    for (const char* kind :
         {"object:state-changed", "object:property-change", "object:property-change:accessible-value",
          "object:value-changed", "object:announcement", "focus:", "window:activate", "window:deactivate"}) {
        GError* error = nullptr;
        if (!atspi_event_listener_register(listener, kind, &error)) {
            say({{"error", std::string("cannot listen to ") + kind}});
            forget(error);
        }
    }
    // The application joins the bus as its window opens: looked for every
    // 50 ms, for at most 30 seconds.
    for (int tries = 0; !app && tries < 600; ++tries) {
        app = findApplication();
        if (!app) {
            while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
            g_usleep(50000);
        }
    }
    if (!app) {
        say({{"error", "no application of process " + std::to_string(appPid) + " on the accessibility bus"}});
        return 1;
    }
    GError* error = nullptr;
    say({{"ready", owned(atspi_accessible_get_name(app, &error))}});
    forget(error);
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), command, nullptr);
    atspi_event_main();
    return 0;
}
