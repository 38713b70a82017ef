// Loads a URL in a WebKitGTK web view inside a real GTK window, runs a
// script as the body of an async JavaScript function once the load has
// finished, and prints the JSON of the value it resolves to as one line on
// standard output. Tests and benchmarks use it to read values from the
// engine the program ships on; run it under Xvfb.
//
//   webkit-eval --url URL --script FILE [--init-script FILE]... [--timeout-ms N]
//               [--width W --height H] [--acceleration program|engine-default|never]
//
// Exit status: 0 with the value printed; 1 when the script throws, its
// promise rejects or the page does not load (the message on standard
// error); 2 when the time-out (30 s unless given) passes first; 64 for a
// bad command line.
//
// --init-script files run at document start in every frame load, before
// the page's own scripts. The web view gets the hardware-acceleration
// policy the program would choose here unless --acceleration names one.
//
// The script may ask the driver for the web process's memory:
//   await window.webkit.messageHandlers.webkitEval.postMessage("memory")
// answers { rssKiB, pssKiB, anonymousKiB, processes } summed over the web
// processes this driver started (from /proc/PID/smaps_rollup; anonymous
// memory is what the process allocated itself: the JavaScript heap, the
// DOM, malloc, not the mapped libraries).
//
// Two more messages look at what the window shows. "redraws" answers the
// rectangles GTK redrew the web view in since the page last asked, one array
// of [x, y, width, height] per draw: the parts WebKit's updates named as
// changed. Without accelerated compositing, WebKit sends each update as one
// bitmap; past ten changed rectangles, or when they cover a quarter or more
// of the box around them, it repaints that whole box, which then shows here
// as one rectangle. "screenshot <path>" writes the web view as it shows now to a
// PNG file and answers { width, height }, so two ways of drawing a page can
// be compared pixel for pixel.
//
// The driver loads its web-process extension (webkit_eval_extension.cpp,
// built into build/webkit-eval-extension/), which gives every page
//   window.__webkitEvalCollectGarbage()
// a full, synchronous garbage collection that returns JavaScriptCore's heap
// statistics ({ heapSize, extraMemorySize, objectCount, ... } in bytes and
// cells): the JavaScript heap's live size, which the memory above cannot
// tell apart. Ask for "memory" after it to see what the collection left.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "shell/gtk/web_settings.hpp"

namespace {

namespace fs = std::filesystem;

struct Options {
  std::string url;
  std::string script;
  std::vector<std::string> init_scripts;
  int timeout_ms = 30000;
  int width = 1440;
  int height = 900;
  std::string acceleration = "program";
};

[[noreturn]] void finish(int code, const std::string& out, const std::string& err) {
  if (!out.empty()) std::fprintf(stdout, "%s\n", out.c_str());
  if (!err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
  std::fflush(stdout);
  std::fflush(stderr);
  // The web process ends when its connection to this process closes; a
  // full GTK and WebKit teardown would only add time.
  std::_Exit(code);
}

[[noreturn]] void usage(const std::string& why) {
  finish(64, "",
         why + "\nusage: webkit-eval --url URL --script FILE [--init-script FILE]... [--timeout-ms N] "
               "[--width W --height H] [--acceleration program|engine-default|never]");
}

bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

int positive_int(std::string_view flag, std::string_view text) {
  int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v <= 0) {
    usage(std::string(flag) + " needs a positive whole number, not \"" + std::string(text) + "\"");
  }
  return v;
}

Options parse(int argc, char** argv) {
  Options o;
  std::string script_path;
  for (int i = 1; i < argc; i++) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) usage(std::string(flag) + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--url") {
      o.url = value;
    } else if (flag == "--script") {
      script_path = value;
    } else if (flag == "--init-script") {
      std::string text;
      if (!read_file(value, text)) usage("cannot read the init script " + value);
      o.init_scripts.push_back(std::move(text));
    } else if (flag == "--timeout-ms") {
      o.timeout_ms = positive_int(flag, value);
    } else if (flag == "--width") {
      o.width = positive_int(flag, value);
    } else if (flag == "--height") {
      o.height = positive_int(flag, value);
    } else if (flag == "--acceleration") {
      if (value != "program" && value != "engine-default" && value != "never") {
        usage("--acceleration is program, engine-default or never, not \"" + value + "\"");
      }
      o.acceleration = value;
    } else {
      usage("unknown option " + std::string(flag));
    }
  }
  if (o.url.empty() || script_path.empty()) usage("--url and --script are required");
  if (!read_file(script_path, o.script)) usage("cannot read the script " + script_path);
  return o;
}

/// The parent process id from /proc/PID/stat (0 when it cannot be read).
pid_t parent_of(pid_t pid) {
  std::string stat;
  if (!read_file("/proc/" + std::to_string(pid) + "/stat", stat)) return 0;
  // The command name in parentheses may hold spaces; the fields after it
  // are the state and then the parent id.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  pid_t ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

bool descends_from(pid_t pid, pid_t ancestor) {
  for (int depth = 0; pid > 1 && depth < 16; depth++) {
    pid = parent_of(pid);
    if (pid == ancestor) return true;
  }
  return false;
}

/// The kB figure of one "Name:   123 kB" line of smaps_rollup (its first
/// line is the address range, so every figure follows a line break).
long long rollup_kib(const std::string& rollup, std::string_view name) {
  const auto at = rollup.find(std::string("\n") + std::string(name) + ":");
  if (at == std::string::npos) return 0;
  return std::atoll(rollup.c_str() + at + name.size() + 2);
}

/// RSS, PSS and anonymous memory summed over the web processes below this one (the sandbox
/// may put a launcher process in between).
std::string web_process_memory_json() {
  long long rss = 0, pss = 0, anonymous = 0;
  int processes = 0;
  const pid_t self = getpid();
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::atoi(name.c_str());
    std::string comm, rollup;
    // The kernel cuts the name to 15 characters: "WebKitWebProces".
    if (!read_file(it->path() / "comm", comm) || !comm.starts_with("WebKitWebProces")) continue;
    if (!descends_from(pid, self) || !read_file(it->path() / "smaps_rollup", rollup)) continue;
    rss += rollup_kib(rollup, "Rss");
    pss += rollup_kib(rollup, "Pss");
    anonymous += rollup_kib(rollup, "Anonymous");
    processes++;
  }
  return "{\"rssKiB\":" + std::to_string(rss) + ",\"pssKiB\":" + std::to_string(pss) +
         ",\"anonymousKiB\":" + std::to_string(anonymous) + ",\"processes\":" + std::to_string(processes) + "}";
}

struct Run {
  Options options;
  bool started = false;
  GtkWidget* view = nullptr;
  /// The rectangles of each redraw of the web view since the page last asked, as JSON arrays.
  std::vector<std::string> redraws;
};

void on_script_done(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    finish(1, "", std::string("script failed: ") + (error != nullptr ? error->message : "no result"));
  }
  // Undefined and functions have no JSON form: they print as null.
  char* json = jsc_value_to_json(value, 0);
  finish(0, json != nullptr ? json : "null", "");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (event != WEBKIT_LOAD_FINISHED || run->started) return;
  run->started = true;
  // WebKit answers a URL it refuses to fetch (a restricted port) with an
  // empty page instead of a failed load.
  if (std::strcmp(webkit_web_view_get_uri(view), "about:blank") == 0 && run->options.url != "about:blank") {
    finish(1, "", "could not load " + run->options.url + ": WebKit showed an empty page instead");
  }
  webkit_web_view_call_async_javascript_function(view, run->options.script.data(),
                                                 static_cast<gssize>(run->options.script.size()), nullptr,
                                                 nullptr, "webkit-eval-script", nullptr, on_script_done, nullptr);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
  finish(1, "", std::string("could not load ") + uri + ": " + error->message);
}

/// Notes the rectangles GTK redraws the web view in: the parts of the window WebKit's update
/// named as changed, each draw one entry.
gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* run = static_cast<Run*>(data);
  cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
  if (list->status == CAIRO_STATUS_SUCCESS) {
    std::string json = "[";
    for (int i = 0; i < list->num_rectangles; i++) {
      const cairo_rectangle_t& r = list->rectangles[i];
      if (i > 0) json += ",";
      json += "[" + std::to_string(std::lround(r.x)) + "," + std::to_string(std::lround(r.y)) + "," +
              std::to_string(std::lround(r.width)) + "," + std::to_string(std::lround(r.height)) + "]";
    }
    run->redraws.push_back(json + "]");
  }
  cairo_rectangle_list_destroy(list);
  return FALSE;
}

/// The redraws noted since the last call, as a JSON array of arrays of [x, y, width, height];
/// the list starts empty again.
std::string take_redraws_json(Run& run) {
  std::string json = "[";
  for (std::size_t i = 0; i < run.redraws.size(); i++) json += (i > 0 ? "," : "") + run.redraws[i];
  run.redraws.clear();
  return json + "]";
}

/// Writes the web view as it shows now to a PNG at `path`; answers its size or an error text.
std::string write_screenshot(GtkWidget* view, const std::string& path, bool& ok) {
  const int width = gtk_widget_get_allocated_width(view);
  const int height = gtk_widget_get_allocated_height(view);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(view, cr);
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  ok = status == CAIRO_STATUS_SUCCESS;
  if (!ok) return "could not write " + path + ": " + cairo_status_to_string(status);
  return "{\"width\":" + std::to_string(width) + ",\"height\":" + std::to_string(height) + "}";
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* run = static_cast<Run*>(data);
  char* text = jsc_value_to_string(message);
  const std::string op = text;
  g_free(text);
  constexpr std::string_view screenshot = "screenshot ";
  std::string json;
  if (op == "memory") {
    json = web_process_memory_json();
  } else if (op == "redraws") {
    json = take_redraws_json(*run);
  } else if (op.starts_with(screenshot) && op.size() > screenshot.size()) {
    bool ok = false;
    json = write_screenshot(run->view, op.substr(screenshot.size()), ok);
    if (!ok) {
      webkit_script_message_reply_return_error_message(reply, json.c_str());
      return TRUE;
    }
  } else {
    webkit_script_message_reply_return_error_message(
        reply, "webkit-eval knows \"memory\", \"redraws\" and \"screenshot <path>\"");
    return TRUE;
  }
  JSCValue* value = jsc_value_new_from_json(jsc_value_get_context(message), json.c_str());
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  static Run run;
  run.options = parse(argc, argv);
  gtk_init(nullptr, nullptr);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_web_extensions_directory(context, WEBKIT_EVAL_EXTENSION_DIR);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& text : run.options.init_scripts) {
    WebKitUserScript* script = webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "webkitEval", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::webkitEval", G_CALLBACK(on_message), &run);

  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (run.options.acceleration == "program") {
    shell::gtk::apply_machine_acceleration_policy(settings);
  } else if (run.options.acceleration == "never") {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  run.view = GTK_WIDGET(view);
  g_signal_connect(view, "draw", G_CALLBACK(on_draw), &run);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &run);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &run);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason) {
                     finish(1, "", "the web process ended");
                   }),
                   nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), run.options.width, run.options.height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  g_timeout_add(run.options.timeout_ms, +[](gpointer) -> gboolean {
    finish(2, "", "timed out after " + std::to_string(run.options.timeout_ms) + " ms");
  }, nullptr);
  webkit_web_view_load_uri(view, run.options.url.c_str());
  gtk_main();
  return 0;
}
