// Start-up benchmark: prints the CLOCK_MONOTONIC time (ns) at which the
// page's load event fired. `app` runs the real set-up with the embedded
// editor page; `bare` shows an empty page from a custom scheme in a plain
// WebKitGTK window, as the reference for what WebKit itself costs.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "app_core/startup.hpp"
#include "shell/gtk/gtk_app.hpp"

namespace {

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void report_and_exit() {
  std::printf("loaded %lld\n", monotonic_ns());
  std::fflush(stdout);
  std::_Exit(0);
}

const char* kLoadProbe =
    "window.addEventListener('load', () => window.__opalWrightHost.invoke('bench_loaded', {}));";

/// Forwards to the real application, adding the load probe to each window.
/// The program's state is registered here, and commands are answered with
/// this wrapper as the app, so the page's calls during start-up find what
/// they find in the real program.
class ProbeApp : public shell::App {
 public:
  explicit ProbeApp(shell::App& real) : real_(real) {}
  void emit(std::string_view event, const shell::Json& payload) override { real_.emit(event, payload); }
  shell::Result<shell::Window*> create_window(const shell::WindowConfig& config) override {
    shell::WindowConfig c = config;
    c.init_scripts.push_back(kLoadProbe);
    return real_.create_window(c);
  }
  shell::Window* window(std::string_view label) override { return real_.window(label); }
  void exit(int code) override { real_.exit(code); }
  shell::Menus& menus() override { return real_.menus(); }

 private:
  shell::App& real_;
};

int run_app() {
  // The probe lives as long as the process: the window's hooks keep a
  // reference to the app they were set up with.
  static std::unique_ptr<ProbeApp> probe;
  shell::gtk::Options options;
  options.app_id = "org.opalwright.BenchStartup";
  options.single_instance = false;
  options.permissions = bridge::permission_table();
  options.permissions.sets["bench"] = {"bench_loaded"};
  options.permissions.windows["main"].insert("bench");
  options.invoke = [](const shell::InvokeRequest& r, shell::App&, const shell::InvokeReply& reply) {
    if (r.command == "bench_loaded") report_and_exit();
    return bridge::handle_invoke(r, *probe, reply);
  };
  options.setup = [](shell::App&) { return startup::setup_app(*probe, false, startup::process_env); };
  shell::gtk::GtkApp app(std::move(options));
  probe = std::make_unique<ProbeApp>(app);
  startup::manage_program_state(*probe);
  if (auto built = app.build({}); !built) {
    std::fprintf(stderr, "%s\n", built.error().c_str());
    return 1;
  }
  return app.run([](shell::App&, shell::RunEvent&) {});
}

int run_bare() {
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(
      context, "bare",
      [](WebKitURISchemeRequest* request, gpointer) {
        static const char kPage[] = "<!doctype html><html><body></body></html>";
        GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
        webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
        g_object_unref(stream);
      },
      nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "loaded");
  g_signal_connect(content, "script-message-received::loaded", G_CALLBACK(+[] { report_and_exit(); }), nullptr);
  WebKitUserScript* script = webkit_user_script_new(
      "window.addEventListener('load', () => window.webkit.messageHandlers.loaded.postMessage(1));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://page/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "app") == 0) return run_app();
  if (argc == 2 && std::strcmp(argv[1], "bare") == 0) return run_bare();
  std::fprintf(stderr, "usage: bench_startup app|bare\n");
  return 2;
}
