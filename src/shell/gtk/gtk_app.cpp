#include "shell/gtk/gtk_app.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "shell/assets.hpp"
#include "shell/folders.hpp"
#include "shell/gtk/bridge_script.hpp"
#include "shell/gtk/gtk_menus.hpp"
#include "shell/gtk/web_settings.hpp"
#include "shell/utf8.hpp"

namespace shell::gtk {
namespace fs = std::filesystem;

namespace {

/// Keys of the data a download carries: its destination path and, once it
/// failed, the reason (both C strings).
constexpr const char* kDownloadTarget = "opalwright-download-target";
constexpr const char* kDownloadFailure = "opalwright-download-failure";

/// Owns one GObject reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* p) : p_(p) {}
  ~Ref() { reset(); }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  void reset() {
    if (p_ != nullptr) g_object_unref(p_);
    p_ = nullptr;
  }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

/// A function pointer as a GCallback (a function, so commas inside lambdas
/// need no extra parentheses as they would in the G_CALLBACK macro).
template <class F>
GCallback to_callback(F f) {
  return reinterpret_cast<GCallback>(f);
}

struct GErrorText {
  GError* e = nullptr;
  ~GErrorText() {
    if (e != nullptr) g_error_free(e);
  }
  std::string text() const { return e != nullptr ? e->message : "unknown error"; }
};

/// Runs `fn` on the main context; safe from any thread.
void post_to_main(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "Main-thread task failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "Main-thread task failed\n");
        }
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string dump_json(const Json& value) {
  // ASCII-only output, so the text stands safely inside a script.
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

/// A download's file name without folders, never empty or hidden-dot-only.
std::string safe_file_name(const char* suggested) {
  std::string name = suggested != nullptr ? suggested : "";
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  std::string out;
  for (char c : name) out += (static_cast<unsigned char>(c) < 0x20) ? '_' : c;
  while (!out.empty() && out.front() == '.') out.erase(0, 1);
  return out.empty() ? "download" : out;
}

/// `folder/name`, or `folder/stem (N).ext` for the first N that is free.
fs::path unused_path(const fs::path& folder, const std::string& name) {
  fs::path candidate = folder / name;
  std::error_code ec;
  if (!fs::exists(candidate, ec)) return candidate;
  const fs::path p(name);
  const std::string stem = p.stem().string();
  const std::string ext = p.extension().string();
  for (int n = 1;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + ext);
    if (!fs::exists(candidate, ec)) return candidate;
  }
}

/// Whether the Super modifier is held during a key event (X reports it as
/// one of the Mod keys; the keymap says which).
bool super_held(GtkWidget* widget, const GdkEventKey* event) {
  auto state = static_cast<GdkModifierType>(event->state);
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gtk_widget_get_display(widget)), &state);
  return (state & GDK_SUPER_MASK) != 0;
}

}  // namespace

std::string origin_of(const std::string& url) {
  const auto colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return "";
  const auto rest = url.find_first_of("/?#", colon + 3);
  std::string origin = url.substr(0, rest);
  for (std::size_t i = 0; i < colon; ++i) origin[i] = static_cast<char>(g_ascii_tolower(origin[i]));
  return origin;
}

class GtkWindowImpl;

struct GtkApp::Impl {
  GtkApp* self = nullptr;
  Options options;
  Ref<GtkApplication> application;
  std::map<bool, Ref<WebKitWebContext>> contexts;  // by separate_storage
  std::vector<std::unique_ptr<GtkWindowImpl>> windows;
  RunEventHandler on_run_event;
  std::map<std::string, std::string> asset_cache;
  std::mutex asset_mutex;
  bool remote = false;
  std::vector<std::string> remote_files;  // handed to the running instance by `run`
  bool running = false;
  int exit_code = 0;
  std::vector<guint> signal_sources;
  std::unique_ptr<GtkMenus> menus;
  guint logout_inhibitor = 0;  // while a session end is held back

  Result<WebKitWebContext*> web_context(bool separate);
  void serve_asset(WebKitURISchemeRequest* request);
  void handle_message(GtkWindowImpl& window, JSCValue* value, WebKitScriptMessageReply* reply);
  void run_event(RunEvent& event);
  void watch_download(WebKitDownload* download);
};

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkApp::Impl& app, WindowConfig config) : app_(app), config_(std::move(config)) {}
  ~GtkWindowImpl() override {
    if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
    if (content_ != nullptr) g_signal_handlers_disconnect_by_data(content_, this);
    if (window_ != nullptr) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(GTK_WIDGET(window_));
    }
  }

  Status create() {
    auto context = app_.web_context(config_.separate_storage);
    if (!context) return std::move(context).take_error();

    content_ = webkit_user_content_manager_new();
    add_script(kBridgeScript);
    for (const auto& s : config_.init_scripts) add_script(s);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(content_, "opalwright",
                                                                                 nullptr)) {
      return fail("Could not register the host bridge");
    }
    g_signal_connect(content_, "script-message-with-reply-received::opalwright",
                     to_callback(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer self) -> gboolean {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       w->app_.handle_message(*w, value, reply);
                       return TRUE;
                     }),
                     this);

    view_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", *context, "user-content-manager", content_, nullptr));
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    // Page diagnostics (console lines and uncaught errors) go to standard
    // output, where a Linux user or a test can read them.
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    apply_machine_acceleration_policy(settings);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWindowImpl::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", to_callback(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       if (event == WEBKIT_LOAD_STARTED && w->config_.on_page_load_started) {
                         try {
                           w->config_.on_page_load_started();
                         } catch (const std::exception& e) {
                           std::fprintf(stderr, "Page-load hook failed: %s\n", e.what());
                         }
                       }
                     }),
                     this);
    g_signal_connect(view_, "web-process-terminated",
                     to_callback(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
                       // The page's process ended (a crash, memory pressure): load it
                       // again; the initialisation scripts run as on the first load.
                       webkit_web_view_reload(view);
                     }),
                     this);

    window_ = GTK_WINDOW(gtk_application_window_new(app_.application.get()));
    gtk_window_set_title(window_, config_.title.c_str());
    gtk_window_set_default_size(window_, config_.width, config_.height);
    if (config_.min_width > 0 || config_.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = config_.min_width;
      hints.min_height = config_.min_height;
      gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (config_.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_container_add(GTK_CONTAINER(window_), box_);
    gtk_box_pack_end(GTK_BOX(box_), GTK_WIDGET(view_), TRUE, TRUE, 0);
    {
      auto& menus = static_cast<GtkMenus&>(app_.self->menus());
      pack_menu_bar(menus.app_bar());
      gtk_window_add_accel_group(window_, menus.accel_group());
    }
    // Keys reach the page first; only a key it leaves unhandled goes to the
    // menu accelerators. The web view answers a key at once as taken and
    // hands it to the page; when the page does not consume it, WebKit sends
    // the same event through GTK again, and the web view then passes it on.
    g_signal_connect(window_, "key-press-event", to_callback(+[](GtkWidget* widget, GdkEventKey* event, gpointer self) -> gboolean {
                       GtkWindow* window = GTK_WINDOW(widget);
                       // WebKitGTK does not report Super to the page (not as Meta either),
                       // so the page would take Ctrl+Super+S for Ctrl+S: a key with Super
                       // held goes to the menu accelerators only.
                       auto& menus = static_cast<GtkMenus&>(static_cast<GtkWindowImpl*>(self)->app_.self->menus());
                       if (super_held(widget, event)) {
                         if (!gtk_window_activate_key(window, event)) menus.activate_refused_accelerator(event);
                         return TRUE;
                       }
                       if (gtk_window_propagate_key_event(window, event)) return TRUE;
                       if (gtk_window_activate_key(window, event)) return TRUE;
                       if (menus.activate_refused_accelerator(event)) return TRUE;
                       // Handled either way: GTK's own handler would give the key
                       // to the web view again, which would hand it to the page
                       // again, over and over.
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window_, "delete-event", to_callback(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       RunEvent event{RunEvent::Kind::CloseRequested, w->label(), {}};
                       w->app_.run_event(event);
                       return event.prevented ? TRUE : FALSE;
                     }),
                     this);
    g_signal_connect(window_, "destroy", to_callback(+[](GtkWidget*, gpointer self) {
                       auto* w = static_cast<GtkWindowImpl*>(self);
                       w->window_ = nullptr;
                       w->view_ = nullptr;
                       w->box_ = nullptr;
                     }),
                     this);

    url_ = config_.url_is_external ? config_.url : std::string(kAssetOrigin) + "/" + config_.url;
    origin_ = origin_of(url_);
    if (origin_.empty()) return fail("Invalid page address: " + url_);
    webkit_web_view_load_uri(view_, url_.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return ok_status();
  }

  const std::string& label() const override { return config_.label; }
  void show() override {
    if (window_ != nullptr) gtk_window_present(window_);
  }
  void hide() override {
    if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
  }
  bool visible() const override { return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_)); }
  void focus() override {
    if (window_ == nullptr) return;
    gtk_window_present(window_);
    if (view_ != nullptr) gtk_widget_grab_focus(GTK_WIDGET(view_));
  }
  void eval(const std::string& script) override {
    if (view_ == nullptr) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }

  /// Puts the program's menu bar at the top of the window, once.
  void pack_menu_bar(GtkWidget* bar) {
    if (box_ == nullptr || bar == nullptr || gtk_widget_get_parent(bar) != nullptr) return;
    gtk_box_pack_start(GTK_BOX(box_), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
  }

  /// Whether the page now shown is on the window's own origin, so it may
  /// call commands.
  bool page_on_own_origin() const {
    if (view_ == nullptr) return false;
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr && origin_of(uri) == origin_;
  }

  /// Navigation in any frame stays on the app's own origin; a blob: URL
  /// counts by the origin inside it (downloads the page makes itself).
  bool allowed_target(const std::string& uri) const {
    if (uri.rfind("blob:", 0) == 0) return origin_of(uri.substr(5)) == origin_;
    return origin_of(uri) == origin_;
  }

 private:
  void add_script(const std::string& source) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
    auto* w = static_cast<GtkWindowImpl*>(self);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION ||
        type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      WebKitURIRequest* request = webkit_navigation_action_get_request(action);
      const char* uri = webkit_uri_request_get_uri(request);
      const std::string target = uri != nullptr ? uri : "";
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !w->allowed_target(target)) {
        std::fprintf(stderr, "Refused navigation to %s\n", target.c_str());
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
    }
    return FALSE;
  }

  GtkApp::Impl& app_;
  WindowConfig config_;
  std::string url_;
  std::string origin_;
  WebKitUserContentManager* content_ = nullptr;  // owned by the view once created
  WebKitWebView* view_ = nullptr;                // owned by the window
  GtkWindow* window_ = nullptr;                  // owned by GTK
  GtkWidget* box_ = nullptr;                     // owned by the window
};

Result<WebKitWebContext*> GtkApp::Impl::web_context(bool separate) {
  auto it = contexts.find(separate);
  if (it != contexts.end()) return it->second.get();
  auto data = folders::app_data();
  if (!data) return std::move(data).take_error();
  auto cache = folders::app_cache();
  if (!cache) return std::move(cache).take_error();
  // Page storage persists under the data folder; the self-test keeps its own.
  const std::string name = separate ? "web-selftest" : "web";
  const fs::path data_dir = *data / name;
  const fs::path cache_dir = *cache / name;
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_register_uri_scheme(
      context, kAssetScheme,
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<Impl*>(self)->serve_asset(request); }, this,
      nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
  g_signal_connect(context, "download-started",
                   to_callback(+[](WebKitWebContext*, WebKitDownload* download, gpointer self) {
                     static_cast<Impl*>(self)->watch_download(download);
                   }),
                   this);
  contexts.emplace(separate, Ref<WebKitWebContext>(context));
  return context;
}

// A download goes to the Download folder under a name not yet taken there;
// once it has ended the page hears where it went ("download-finished" with
// the file and folder names) or why it did not ("download-failed").
void GtkApp::Impl::watch_download(WebKitDownload* download) {
  webkit_download_set_allow_overwrite(download, FALSE);
  g_signal_connect(download, "decide-destination",
                   to_callback(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                     auto folder = folders::downloads();
                     if (!folder) {
                       std::fprintf(stderr, "Download failed: %s\n", folder.error().c_str());
                       g_object_set_data_full(G_OBJECT(d), kDownloadFailure, g_strdup(folder.error().c_str()), g_free);
                       webkit_download_cancel(d);
                       return TRUE;
                     }
                     std::error_code ec;
                     fs::create_directories(*folder, ec);
                     const fs::path target = unused_path(*folder, safe_file_name(suggested));
                     gchar* uri = g_filename_to_uri(target.c_str(), nullptr, nullptr);
                     if (uri != nullptr) webkit_download_set_destination(d, uri);
                     g_free(uri);
                     g_object_set_data_full(G_OBJECT(d), kDownloadTarget, g_strdup(target.c_str()), g_free);
                     return TRUE;
                   }),
                   nullptr);
  // "failed" comes before "finished", which follows every download.
  g_signal_connect(download, "failed", to_callback(+[](WebKitDownload* d, GError* error, gpointer) {
                     if (g_object_get_data(G_OBJECT(d), kDownloadFailure) != nullptr) return;
                     const char* why = error != nullptr ? error->message : "the download failed";
                     g_object_set_data_full(G_OBJECT(d), kDownloadFailure, g_strdup(why), g_free);
                   }),
                   nullptr);
  g_signal_connect(download, "finished", to_callback(+[](WebKitDownload* d, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     const auto* target = static_cast<const char*>(g_object_get_data(G_OBJECT(d), kDownloadTarget));
                     const auto* failure = static_cast<const char*>(g_object_get_data(G_OBJECT(d), kDownloadFailure));
                     const fs::path path = target != nullptr ? fs::path(target) : fs::path();
                     Json payload = {{"file", utf8::lossy(path.filename().string())},
                                     {"folder", utf8::lossy(path.parent_path().filename().string())}};
                     if (failure != nullptr) {
                       payload["reason"] = utf8::lossy(failure);
                       impl->self->emit("download-failed", payload);
                     } else {
                       impl->self->emit("download-finished", payload);
                     }
                   }),
                   this);
}

void GtkApp::Impl::serve_asset(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Asset* asset = (uri != nullptr && origin_of(uri) == kAssetOrigin && path != nullptr)
                           ? find_asset(path)
                           : nullptr;
  std::optional<std::string> text;
  if (asset != nullptr) {
    std::lock_guard<std::mutex> guard(asset_mutex);
    auto cached = asset_cache.find(asset->path);
    if (cached != asset_cache.end()) {
      text = cached->second;
    } else if ((text = asset_text(*asset))) {
      asset_cache.emplace(asset->path, *text);
    }
  }
  if (!text) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No asset at %s", uri != nullptr ? uri : "");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(text->data(), text->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(text->size()));
  const std::string mime = asset->mime;
  webkit_uri_scheme_response_set_content_type(response, (mime + "; charset=utf-8").c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAssetOrigin);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void GtkApp::Impl::handle_message(GtkWindowImpl& window, JSCValue* value, WebKitScriptMessageReply* reply) {
  JSCContext* js = jsc_value_get_context(value);
  auto answer = [&](const Result<Json>& result) {
    if (result) {
      const std::string text = dump_json(*result);
      JSCValue* out = jsc_value_new_string(js, text.c_str());
      webkit_script_message_reply_return_value(reply, out);
      g_object_unref(out);
    } else {
      webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    }
  };
  InvokeRequest request;
  request.window = window.label();
  try {
    if (!jsc_value_is_string(value)) {
      answer(fail("Malformed host request"));
      return;
    }
    gchar* raw = jsc_value_to_string(value);
    ParsedMessage parsed = parse_message(raw);
    g_free(raw);
    Json& message = parsed.value;
    request.duplicate_key = std::move(parsed.duplicate_key);
    if (!message.is_object() || !message.contains("command") || !message["command"].is_string()) {
      answer(fail("Malformed host request"));
      return;
    }
    request.command = message["command"].get<std::string>();
    request.bytes_payload = message.value("bytes", false) == true;
    if (message.contains("args")) request.args = message["args"];
  } catch (const std::exception& e) {
    answer(fail(std::string("Malformed host request: ") + e.what()));
    return;
  }
  if (!window.page_on_own_origin()) {
    // Only the app's own page may call the host.
    answer(fail(not_allowed_text(request.command)));
    return;
  }
  route_invoke(request, *self, options.permissions, options.invoke, answer);
}

void GtkApp::Impl::run_event(RunEvent& event) {
  if (!on_run_event) return;
  try {
    on_run_event(*self, event);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Run event failed: %s\n", e.what());
  }
}

GtkApp::GtkApp(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->options = std::move(options);
}

GtkApp::~GtkApp() {
  for (guint id : impl_->signal_sources) g_source_remove(id);
  impl_->windows.clear();
  impl_->menus.reset();
}

Menus& GtkApp::menus() {
  if (!impl_->menus) {
    Impl* impl = impl_.get();
    impl->menus = std::make_unique<GtkMenus>(*this, [impl]() -> GtkWindow* {
      for (auto& w : impl->windows) {
        if (w->label() == "main") return w->gtk_window();
      }
      return impl->windows.empty() ? nullptr : impl->windows.front()->gtk_window();
    });
    impl->menus->set_bar_slot([impl](GtkWidget* bar) {
      for (auto& w : impl->windows) w->pack_menu_bar(bar);
    });
  }
  return *impl_->menus;
}

namespace {

/// The image in the embedded asset `path` at 128 pixels, or why it cannot be had.
Result<Ref<GdkPixbuf>> asset_image(const std::string& path) {
  const Asset* asset = find_asset(path);
  if (asset == nullptr) return fail("no asset " + path);
  auto bytes = asset_text(*asset);
  if (!bytes) return fail("the asset " + path + " is damaged");
  Ref<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_set_size(loader.get(), 128, 128);
  GErrorText error;
  const bool read = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes->data()), bytes->size(), &error.e) &&
                    gdk_pixbuf_loader_close(loader.get(), &error.e);
  GdkPixbuf* image = read ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (image == nullptr) return fail(error.text());
  return Ref<GdkPixbuf>(GDK_PIXBUF(g_object_ref(image)));
}

}  // namespace

Status GtkApp::build(const std::vector<std::string>& files) {
  auto flags = static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_OPEN |
                                              (impl_->options.single_instance ? 0 : G_APPLICATION_NON_UNIQUE));
  impl_->application = Ref<GtkApplication>(gtk_application_new(impl_->options.app_id.c_str(), flags));
  GApplication* gapp = G_APPLICATION(impl_->application.get());

  g_signal_connect(gapp, "activate", to_callback(+[](GApplication*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     // The loop's own first activation is the start itself.
                     if (!impl->running) return;
                     RunEvent event{RunEvent::Kind::Reopen, "", {}};
                     impl->run_event(event);
                   }),
                   impl_.get());
  g_signal_connect(gapp, "open", to_callback(+[](GApplication*, GFile** gfiles, gint n, gchar*, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     RunEvent event{RunEvent::Kind::Opened, "", {}};
                     for (gint i = 0; i < n; ++i) {
                       gchar* uri = g_file_get_uri(gfiles[i]);
                       if (uri != nullptr) event.urls.emplace_back(uri);
                       g_free(uri);
                     }
                     impl->run_event(event);
                   }),
                   impl_.get());

  // Quit signals are caught from here on: one that arrives while GTK starts or the
  // window is being built is handled once the loop runs, instead of killing the
  // process (or, for SIGINT under a shell's background job, being ignored).
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    impl_->signal_sources.push_back(g_unix_signal_add(
        sig,
        [](gpointer self) -> gboolean {
          auto* impl = static_cast<Impl*>(self);
          RunEvent event{RunEvent::Kind::ExitRequested, "", {}};
          impl->run_event(event);
          if (!event.prevented) impl->self->exit(0);
          return G_SOURCE_CONTINUE;
        },
        impl_.get()));
  }
  GErrorText error;
  if (!g_application_register(gapp, nullptr, &error.e)) {
    return fail("Could not register the application: " + error.text());
  }
  if (g_application_get_is_remote(gapp)) {
    // Another instance runs: `run` hands it our files, or asks it to show itself.
    impl_->remote = true;
    impl_->remote_files = files;
    return ok_status();
  }
  if (!impl_->options.icon_asset.empty()) {
    // Without it the About dialog shows the theme's missing-image icon.
    if (auto image = asset_image(impl_->options.icon_asset)) {
      gtk_window_set_default_icon(image->get());
    } else {
      std::fprintf(stderr, "The window icon could not be loaded: %s\n", image.error().c_str());
    }
  }
  if (impl_->options.setup) {
    try {
      return impl_->options.setup(*this);
    } catch (const std::exception& e) {
      return fail(e.what());
    }
  }
  return ok_status();
}

void GtkApp::linger_for_page_storage() {
  // Page storage is committed to disk by WebKit's network process on a
  // short timer, and that process ends with ours: give it time to write
  // what the page stored just before the quit, with the windows gone.
  for (auto& w : impl_->windows) w->hide();
  impl_->windows.clear();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_timeout_add(kStorageLingerMs, [](gpointer l) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(l));
    return G_SOURCE_REMOVE;
  }, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

int GtkApp::run(RunEventHandler on_run_event) {
  GApplication* gapp = G_APPLICATION(impl_->application.get());
  if (impl_->remote) {
    // GApplication's own command-line handling sends the files ("open") or,
    // without any, "activate" to the running instance, then flushes the bus
    // and leaves it: the instance is not destroyed while still registered.
    std::vector<std::string> args{"opalwright"};
    args.insert(args.end(), impl_->remote_files.begin(), impl_->remote_files.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return g_application_run(gapp, static_cast<int>(args.size()), argv.data());
  }
  impl_->on_run_event = std::move(on_run_event);
  g_object_set(gapp, "register-session", TRUE, nullptr);
  g_signal_connect(gapp, "query-end", to_callback(+[](GtkApplication* application, gpointer self) {
                     auto* impl = static_cast<Impl*>(self);
                     RunEvent event{RunEvent::Kind::ExitRequested, "", {}};
                     impl->run_event(event);
                     // A held session end asks the session manager to wait; it
                     // lists the reason and the user may still end the session.
                     // The program's own exit ends the wait.
                     if (event.prevented && impl->logout_inhibitor == 0) {
                       impl->logout_inhibitor = gtk_application_inhibit(
                           application, gtk_application_get_active_window(application), GTK_APPLICATION_INHIBIT_LOGOUT,
                           "Saving your maps");
                     }
                   }),
                   impl_.get());
  // Hold the application while windows are hidden; `exit` releases it.
  g_application_hold(gapp);
  impl_->running = false;
  g_idle_add(
      [](gpointer self) -> gboolean {
        static_cast<Impl*>(self)->running = true;
        return G_SOURCE_REMOVE;
      },
      impl_.get());
  char arg0[] = "opalwright";
  char* argv[] = {arg0, nullptr};
  const int status = g_application_run(gapp, 1, argv);
  linger_for_page_storage();
  return impl_->exit_code != 0 ? impl_->exit_code : status;
}

void GtkApp::emit(std::string_view event, const Json& payload) {
  const std::string script = "window.__opalWrightHostDispatch && window.__opalWrightHostDispatch(" +
                             dump_json(Json(std::string(event))) + "," + dump_json(payload) + ")";
  post_to_main([this, script] {
    for (auto& w : impl_->windows) w->eval(script);
  });
}

Result<Window*> GtkApp::create_window(const WindowConfig& config) {
  if (window(config.label) != nullptr) return fail("A window labelled " + config.label + " exists already");
  auto w = std::make_unique<GtkWindowImpl>(*impl_, config);
  if (auto s = w->create(); !s) return std::move(s).take_error();
  impl_->windows.push_back(std::move(w));
  return static_cast<Window*>(impl_->windows.back().get());
}

Window* GtkApp::window(std::string_view label) {
  for (auto& w : impl_->windows) {
    if (w->label() == label) return w.get();
  }
  return nullptr;
}

void GtkApp::exit(int code) {
  post_to_main([this, code] {
    impl_->exit_code = code;
    if (impl_->application.get() != nullptr) g_application_quit(G_APPLICATION(impl_->application.get()));
  });
}

}  // namespace shell::gtk
