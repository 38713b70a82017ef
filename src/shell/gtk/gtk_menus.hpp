// The native menu bar on GTK 3: a GtkMenuBar whose entries are handed out
// as MenuRef numbers, with one activate handler and one accelerator group.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "shell/app.hpp"

namespace shell::gtk {

/// GDK key value and modifiers of an accelerator text, or an error.
struct GdkAccelerator {
  guint keyval = 0;
  GdkModifierType mods = static_cast<GdkModifierType>(0);
};
Result<GdkAccelerator> gdk_accelerator(const std::string& text);

class GtkMenus final : public Menus {
 public:
  /// `app` receives the events; `main_window` finds the window the standard
  /// items act on (nullptr when there is none).
  GtkMenus(App& app, std::function<GtkWindow*()> main_window);
  ~GtkMenus() override;
  GtkMenus(const GtkMenus&) = delete;
  GtkMenus& operator=(const GtkMenus&) = delete;

  Result<MenuRef> create_bar() override;
  Result<MenuRef> create_submenu(const std::string& id, const std::string& title) override;
  Result<MenuRef> create_item(const std::string& id, const std::string& text, bool enabled,
                              const std::optional<std::string>& accelerator) override;
  Result<MenuRef> create_check(const std::string& id, const std::string& text, bool enabled, bool checked,
                               const std::optional<std::string>& accelerator) override;
  Result<MenuRef> create_standard(StandardItem kind, const std::string& title) override;
  Status append(MenuRef parent, const std::vector<MenuRef>& items) override;
  Result<std::vector<MenuRef>> items(MenuRef submenu) override;
  Status remove(MenuRef submenu, MenuRef item) override;
  Status set_enabled(MenuRef item, bool enabled) override;
  Status set_checked(MenuRef item, bool checked) override;
  Status set_text(MenuRef item, const std::string& text) override;
  Result<std::string> native_id(MenuRef item) override;
  Status set_app_menu(MenuRef bar) override;
  void set_handler(MenuEventHandler handler) override;

  /// The bar installed with set_app_menu, or nullptr.
  GtkWidget* app_bar() const { return app_bar_; }
  /// The group holding the menu accelerators; windows add it.
  GtkAccelGroup* accel_group() const { return accel_group_; }
  /// Called by a window that shows the bar: where set_app_menu packs it.
  void set_bar_slot(std::function<void(GtkWidget*)> slot) { bar_slot_ = std::move(slot); }
  /// Activates the enabled item whose accelerator is a key GTK's accelerator
  /// groups refuse to act on (Ctrl+Tab, Ctrl+Shift+Tab) and matches `event`;
  /// whether one did.
  bool activate_refused_accelerator(const GdkEventKey* event);
  /// A key pressed while a menu of the bar is open: when it is an item's
  /// accelerator, the menus close and the key acts as it does on the
  /// window (GTK's open menus keep every key to themselves); whether it was one.
  bool accelerator_in_open_menu(GdkEventKey* event);

 private:
  struct Entry {
    GtkWidget* widget = nullptr;  // a reference is held while the entry lives
    std::string id;
    gulong activate_handler = 0;
    bool is_bar = false;
    /// The item's accelerator when GTK shows it but will not activate it.
    std::optional<GdkAccelerator> refused_accelerator;
  };

  MenuRef add(GtkWidget* widget, std::string id, bool routed);
  /// The entry whose refused accelerator is the key of `event`, or null.
  Entry* refused_entry(const GdkEventKey* event);
  Entry* find(MenuRef ref);
  Result<GtkWidget*> widget_of(MenuRef ref);
  /// Adds the visible accelerator to `item`; one GTK will not activate goes to `refused`.
  Status attach_accelerator(GtkWidget* item, const std::optional<std::string>& accelerator,
                            std::optional<GdkAccelerator>& refused);
  void activated(MenuRef ref) noexcept;
  void standard_action(StandardItem kind) noexcept;

  App& app_;
  std::function<GtkWindow*()> main_window_;
  std::function<void(GtkWidget*)> bar_slot_;
  MenuEventHandler handler_;
  GtkAccelGroup* accel_group_ = nullptr;
  GtkWidget* app_bar_ = nullptr;
  std::map<MenuRef, Entry> entries_;
  MenuRef next_ = 1;
};

}  // namespace shell::gtk
