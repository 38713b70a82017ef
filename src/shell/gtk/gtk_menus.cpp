/*
 * Builds GTK menu widgets, keeps them in a table under rising numbers, and turns their activation
 * into a call of the application's handler or a built-in window action. The create methods pass a
 * new widget to add, which takes a reference and stamps the number on it; append then places it,
 * and set_app_menu hands the finished bar to the window's slot. Ordinary and check items report
 * through activated, standard items act through standard_action. Accelerators share one group, and
 * keys GTK will not activate are matched by hand against the table.
 */
#include "shell/gtk/gtk_menus.hpp"

#include <webkit2/webkit2.h>

#include <cstdio>

#include "shell/accelerator.hpp"

namespace shell::gtk {
namespace {

// Object data under this key carries a widget's number, so signal handlers and items() can get
// from a GtkWidget back to its entry. Numbers start at 1, so a widget without the data reads as 0,
// which matches no entry.
constexpr const char* kRefKey = "opalwright-menu-ref";

std::string unknown(MenuRef ref) { return "No menu entry " + std::to_string(ref); }

/// GDK's name of an accelerator key given as the menu texts write it.
std::string gdk_key_name(const std::string& key) {
  // GDK key names are case-sensitive, and "S" and "s" are different key values. Letters become
  // lower case because accelerator_of lowers the event's key too: "S" is looked up as "s", and
  // Shift counts only as a modifier.
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 'A' + 'a'));
    switch (c) {
      case '=': return "equal";
      case '-': return "minus";
      case '+': return "plus";
      case '\\': return "backslash";
      case ',': return "comma";
      case '.': return "period";
      case '/': return "slash";
      default: return key;
    }
  }
  if (key == "Backslash") return "backslash";
  if (key == "Plus") return "plus";
  if (key == "Minus") return "minus";
  if (key == "Esc" || key == "Escape") return "Escape";
  // Keys such as "F11" or "Tab" are already spelled as GDK names them; a misspelt one also passes
  // through and is refused by gdk_accelerator.
  return key;
}

/// The focused web view of `window`, or nullptr.
WebKitWebView* focused_view(GtkWindow* window) {
  if (window == nullptr) return nullptr;
  GtkWidget* focus = gtk_window_get_focus(window);
  if (focus != nullptr && WEBKIT_IS_WEB_VIEW(focus)) return WEBKIT_WEB_VIEW(focus);
  return nullptr;
}

}  // namespace

Result<GdkAccelerator> gdk_accelerator(const std::string& text) {
  auto parsed = parse_accelerator(text);
  if (!parsed) return std::move(parsed).take_error();
  GdkAccelerator out;
  out.keyval = gdk_keyval_from_name(gdk_key_name(parsed->key).c_str());
  // GDK answers VoidSymbol for a name it does not know, so a text that parses can still fail here.
  if (out.keyval == GDK_KEY_VoidSymbol || out.keyval == 0) return fail("Unknown accelerator key: " + text);
  guint mods = 0;
  if (parsed->ctrl) mods |= GDK_CONTROL_MASK;
  if (parsed->shift) mods |= GDK_SHIFT_MASK;
  if (parsed->alt) mods |= GDK_MOD1_MASK;
  // Super is a virtual modifier in GDK. Key events need gdk_keymap_add_virtual_modifiers, as in
  // accelerator_of, before they can compare equal to this mask.
  if (parsed->super) mods |= GDK_SUPER_MASK;
  out.mods = static_cast<GdkModifierType>(mods);
  return out;
}

// The window is asked for through `main_window` at each action and never stored, so the menus can
// be built before a window exists.
GtkMenus::GtkMenus(App& app, std::function<GtkWindow*()> main_window)
    : app_(app), main_window_(std::move(main_window)), accel_group_(gtk_accel_group_new()) {}

GtkMenus::~GtkMenus() {
  for (auto& [ref, entry] : entries_) {
    // A widget destroyed with its window has lost its handlers already.
    if (entry.activate_handler != 0 && g_signal_handler_is_connected(entry.widget, entry.activate_handler)) {
      g_signal_handler_disconnect(entry.widget, entry.activate_handler);
    }
    // Drops only the table's reference; a widget still placed in a menu stays alive through its
    // container.
    g_object_unref(entry.widget);
  }
  g_object_unref(accel_group_);
}

// Enters `widget` in the table under the next number. With `routed` set, its activation is
// reported to the application through activated; bars, submenus and standard items pass false.
MenuRef GtkMenus::add(GtkWidget* widget, std::string id, bool routed) {
  const MenuRef ref = next_++;
  // A fresh widget's floating reference becomes the table's own. A caller that has already sunk it
  // gets a second reference added here, which is why such callers unref theirs afterwards.
  g_object_ref_sink(widget);
  g_object_set_data(G_OBJECT(widget), kRefKey, reinterpret_cast<gpointer>(static_cast<guintptr>(ref)));
  Entry entry;
  entry.widget = widget;
  entry.id = std::move(id);
  if (routed) {
    entry.activate_handler = g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
      // The callback receives only `this`, so the number is read from the widget. Looking it up
      // again in activated, instead of keeping an Entry pointer, makes an erased entry harmless.
      const auto r = static_cast<MenuRef>(reinterpret_cast<guintptr>(g_object_get_data(G_OBJECT(item), kRefKey)));
      static_cast<GtkMenus*>(self)->activated(r);
    }), this);
  }
  entries_.emplace(ref, std::move(entry));
  return ref;
}

// The pointer stays valid while other entries come and go, as std::map does not move its nodes,
// but not past the erasure of this entry.
GtkMenus::Entry* GtkMenus::find(MenuRef ref) {
  auto it = entries_.find(ref);
  return it == entries_.end() ? nullptr : &it->second;
}

Result<GtkWidget*> GtkMenus::widget_of(MenuRef ref) {
  Entry* e = find(ref);
  if (e == nullptr) return fail(unknown(ref));
  return e->widget;
}

Status GtkMenus::attach_accelerator(GtkWidget* item, const std::optional<std::string>& accelerator,
                                    std::optional<GdkAccelerator>& refused) {
  if (!accelerator) return ok_status();
  // Parsed before the widget is touched, so a bad text leaves the item without an accelerator and
  // the caller only has to release it.
  auto accel = gdk_accelerator(*accelerator);
  if (!accel) return std::move(accel).take_error();
  gtk_widget_add_accelerator(item, "activate", accel_group_, accel->keyval, accel->mods, GTK_ACCEL_VISIBLE);
  // GTK labels a Tab accelerator but its accelerator groups never activate
  // one: such keys are matched by activate_refused_accelerator instead.
  if (!gtk_accelerator_valid(accel->keyval, accel->mods)) refused = *accel;
  return ok_status();
}

namespace {

/// The key and modifiers of `event` as the accelerators are written: lower
/// case, Tab for Shift's ISO_Left_Tab, and Super seen as Super.
GdkAccelerator accelerator_of(const GdkEventKey* event) {
  GdkModifierType state = static_cast<GdkModifierType>(event->state);
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_window_get_display(event->window)), &state);
  GdkAccelerator out;
  // Drops Caps Lock, Num Lock and mouse-button bits, which would otherwise defeat the exact
  // comparison of modifiers.
  out.mods = static_cast<GdkModifierType>(state & gtk_accelerator_get_default_mod_mask());
  out.keyval = gdk_keyval_to_lower(event->keyval);
  // With Ctrl+Shift+Tab the event brings ISO_Left_Tab; it becomes Tab with Control and Shift, the
  // same pair gdk_accelerator builds for key "Tab" with those modifiers.
  if (out.keyval == GDK_KEY_ISO_Left_Tab || out.keyval == GDK_KEY_KP_Tab) out.keyval = GDK_KEY_Tab;
  return out;
}

}  // namespace

// Modifiers must match exactly, so Ctrl+Tab does not find an item for Ctrl+Shift+Tab. If two items
// share a key, the one with the lowest number wins.
GtkMenus::Entry* GtkMenus::refused_entry(const GdkEventKey* event) {
  const GdkAccelerator key = accelerator_of(event);
  for (auto& [ref, entry] : entries_) {
    const auto& accel = entry.refused_accelerator;
    if (accel && accel->keyval == key.keyval && accel->mods == key.mods) return &entry;
  }
  return nullptr;
}

bool GtkMenus::activate_refused_accelerator(const GdkEventKey* event) {
  Entry* entry = refused_entry(event);
  // A disabled item yields false, leaving the key for the caller to handle.
  if (entry == nullptr || !gtk_widget_is_sensitive(entry->widget)) return false;
  // Emits the same "activate" signal as a click, so the choice reaches the application along the
  // same path.
  gtk_menu_item_activate(GTK_MENU_ITEM(entry->widget));
  return true;
}

bool GtkMenus::accelerator_in_open_menu(GdkEventKey* event) {
  const GdkAccelerator key = accelerator_of(event);
  // The menu's own keys (arrows, Return, Space, Escape, letters and Alt with
  // a letter for mnemonics) stay with it, even should an item name one.
  const bool chord = (key.mods & (GDK_CONTROL_MASK | GDK_SUPER_MASK)) != 0;
  // The F1 to F35 key values are consecutive. F11 therefore counts without any modifier, while
  // Alt+F is left to the menu as a mnemonic.
  const bool function_key = key.keyval >= GDK_KEY_F1 && key.keyval <= GDK_KEY_F35;
  if (!chord && !function_key) return false;
  guint matches = 0;
  // Only the number of matches is wanted; the returned entries are not used.
  gtk_accel_group_query(accel_group_, key.keyval, key.mods, &matches);
  if (matches == 0 && refused_entry(event) == nullptr) return false;
  // The menus must close before the key is passed on, since an open menu would go on holding the
  // keyboard.
  if (app_bar_ != nullptr) gtk_menu_shell_cancel(GTK_MENU_SHELL(app_bar_));
  GtkWindow* window = main_window_ ? main_window_() : nullptr;
  // GTK's own accelerators go first and the refused keys second. The result is true even if
  // nothing was activated, for instance because the item is disabled, so the closed menu does not
  // handle the key as well.
  if (window != nullptr && !gtk_window_activate_key(window, event)) activate_refused_accelerator(event);
  return true;
}

Result<MenuRef> GtkMenus::create_bar() {
  const MenuRef ref = add(gtk_menu_bar_new(), "", false);
  // Tells append, items and remove that this widget is itself the container; for other entries
  // they ask for the submenu hanging from the item.
  entries_.at(ref).is_bar = true;
  return ref;
}

Result<MenuRef> GtkMenus::create_submenu(const std::string& id, const std::string& title) {
  GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accel_group_);
  // Connected to the menu, not the item, because an open menu is what receives the keys. Returning
  // TRUE stops GTK's own key handling for the menu.
  g_signal_connect(menu, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer self) -> gboolean {
    return static_cast<GtkMenus*>(self)->accelerator_in_open_menu(event) ? TRUE : FALSE;
  }), this);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  // The number stands for the item that carries the title; the GtkMenu behind it is reached
  // through that item and has no entry of its own.
  return add(item, id, false);
}

Result<MenuRef> GtkMenus::create_item(const std::string& id, const std::string& text, bool enabled,
                                      const std::optional<std::string>& accelerator) {
  GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
  g_object_ref_sink(item);  // held here until it is in the table
  std::optional<GdkAccelerator> refused;
  // A failure returns before add, so no number is used up and the unref destroys the half-made
  // item.
  if (auto s = attach_accelerator(item, accelerator, refused); !s) {
    g_object_unref(item);
    return std::move(s).take_error();
  }
  gtk_widget_set_sensitive(item, enabled);
  const MenuRef ref = add(item, id, true);
  entries_.at(ref).refused_accelerator = refused;
  // Releases this function's reference; the one taken by add keeps the item alive.
  g_object_unref(item);
  return ref;
}

Result<MenuRef> GtkMenus::create_check(const std::string& id, const std::string& text, bool enabled, bool checked,
                                       const std::optional<std::string>& accelerator) {
  GtkWidget* item = gtk_check_menu_item_new_with_label(text.c_str());
  g_object_ref_sink(item);
  std::optional<GdkAccelerator> refused;
  if (auto s = attach_accelerator(item, accelerator, refused); !s) {
    g_object_unref(item);
    return std::move(s).take_error();
  }
  gtk_widget_set_sensitive(item, enabled);
  // Set before the handler is connected, so the initial mark raises nothing.
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), checked);
  const MenuRef ref = add(item, id, true);
  entries_.at(ref).refused_accelerator = refused;
  g_object_unref(item);
  return ref;
}

Result<MenuRef> GtkMenus::create_standard(StandardItem kind, const std::string& title) {
  // A separator has no text, key or action, so it skips the label and handler set-up below.
  if (kind == StandardItem::Separator) return add(gtk_separator_menu_item_new(), "", false);
  const char* own = "";
  const char* accelerator = nullptr;
  switch (kind) {
    case StandardItem::About: own = "About"; break;
    case StandardItem::Hide: own = "Hide"; break;
    case StandardItem::Cut: own = "Cut"; accelerator = "Ctrl+X"; break;
    case StandardItem::Copy: own = "Copy"; accelerator = "Ctrl+C"; break;
    case StandardItem::Paste: own = "Paste"; accelerator = "Ctrl+V"; break;
    case StandardItem::SelectAll: own = "Select All"; accelerator = "Ctrl+A"; break;
    case StandardItem::Fullscreen: own = "Fullscreen"; accelerator = "F11"; break;
    case StandardItem::Minimize: own = "Minimize"; break;
    case StandardItem::Maximize: own = "Maximize"; break;
    case StandardItem::BringAllToFront: own = "Bring All to Front"; break;
    case StandardItem::Separator: break;
  }
  // A given title replaces the built-in label; the accelerator and action still depend on `kind`
  // alone.
  GtkWidget* item = gtk_menu_item_new_with_label(title.empty() ? own : title.c_str());
  g_object_ref_sink(item);
  if (accelerator != nullptr) {
    std::optional<GdkAccelerator> refused;  // the standard items' keys are all ones GTK activates
    if (auto s = attach_accelerator(item, std::string(accelerator), refused); !s) {
      g_object_unref(item);
      return std::move(s).take_error();
    }
  }
  // GObject treats null data as absent, so the kind is stored one higher: a kind of value 0 is
  // kept as 1 and read back as 0.
  g_object_set_data(G_OBJECT(item), "opalwright-standard", GINT_TO_POINTER(static_cast<int>(kind) + 1));
  g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* i, gpointer self) {
    const int k = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(i), "opalwright-standard")) - 1;
    static_cast<GtkMenus*>(self)->standard_action(static_cast<StandardItem>(k));
  }), this);
  // Not routed and without an id: standard items are carried out by standard_action and do not
  // reach the application's handler.
  const MenuRef ref = add(item, "", false);
  g_object_unref(item);
  return ref;
}

Status GtkMenus::append(MenuRef parent, const std::vector<MenuRef>& items) {
  Entry* p = find(parent);
  if (p == nullptr) return fail(unknown(parent));
  // An ordinary item has no submenu, so this gives null and the call is refused.
  GtkWidget* shell_widget = p->is_bar ? p->widget : gtk_menu_item_get_submenu(GTK_MENU_ITEM(p->widget));
  if (shell_widget == nullptr) return fail("Menu entry " + std::to_string(parent) + " holds no items");
  // All numbers are checked before the first widget is added, so an unknown entry, or one already
  // placed in a menu, leaves the parent unchanged.
  for (MenuRef r : items) {
    auto w = widget_of(r);
    if (!w) return std::move(w).take_error();
    if (gtk_widget_get_parent(*w) != nullptr) return fail("Menu entry " + std::to_string(r) + " is in a menu already");
  }
  for (MenuRef r : items) {
    GtkWidget* w = entries_.at(r).widget;
    gtk_menu_shell_append(GTK_MENU_SHELL(shell_widget), w);
    // GTK creates widgets hidden; without this the entry would take its place but stay invisible.
    gtk_widget_show(w);
  }
  return ok_status();
}

Result<std::vector<MenuRef>> GtkMenus::items(MenuRef submenu) {
  Entry* p = find(submenu);
  if (p == nullptr) return fail(unknown(submenu));
  GtkWidget* shell_widget = p->is_bar ? p->widget : gtk_menu_item_get_submenu(GTK_MENU_ITEM(p->widget));
  std::vector<MenuRef> out;
  // Unlike append, asking an item that has no submenu is no error and gives an empty list.
  if (shell_widget == nullptr) return out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell_widget));
  for (GList* c = children; c != nullptr; c = c->next) {
    const auto r = static_cast<MenuRef>(reinterpret_cast<guintptr>(g_object_get_data(G_OBJECT(c->data), kRefKey)));
    // A child that carries no number was not made through this table and is skipped.
    if (r != 0) out.push_back(r);
  }
  g_list_free(children);
  return out;
}

Status GtkMenus::remove(MenuRef submenu, MenuRef item) {
  Entry* p = find(submenu);
  Entry* e = find(item);
  if (p == nullptr) return fail(unknown(submenu));
  if (e == nullptr) return fail(unknown(item));
  GtkWidget* shell_widget = p->is_bar ? p->widget : gtk_menu_item_get_submenu(GTK_MENU_ITEM(p->widget));
  // Comparing the parent covers both an item that was never placed and one that sits in another
  // menu.
  if (shell_widget == nullptr || gtk_widget_get_parent(e->widget) != shell_widget) {
    return fail("Menu entry " + std::to_string(item) + " is not in menu " + std::to_string(submenu));
  }
  // The container lets go of its reference here; the table's own keeps the widget valid for the
  // steps that follow.
  gtk_container_remove(GTK_CONTAINER(shell_widget), e->widget);
  if (e->activate_handler != 0 && g_signal_handler_is_connected(e->widget, e->activate_handler)) {
    g_signal_handler_disconnect(e->widget, e->activate_handler);
  }
  // An activation arriving after this reads number 0, finds no entry and does nothing.
  g_object_set_data(G_OBJECT(e->widget), kRefKey, nullptr);
  g_object_unref(e->widget);
  // Comes last, because `e` points into the entry that is erased.
  entries_.erase(item);
  return ok_status();
}

Status GtkMenus::set_enabled(MenuRef item, bool enabled) {
  auto w = widget_of(item);
  if (!w) return std::move(w).take_error();
  // This silences the keyboard as well: activate_refused_accelerator checks the same sensitivity.
  gtk_widget_set_sensitive(*w, enabled);
  return ok_status();
}

Status GtkMenus::set_checked(MenuRef item, bool checked) {
  Entry* e = find(item);
  if (e == nullptr) return fail(unknown(item));
  if (!GTK_IS_CHECK_MENU_ITEM(e->widget)) return fail("Menu entry " + std::to_string(item) + " is no check item");
  // GTK activates a check item whose mark changes; a change made from code
  // must not look like the user's choice.
  if (e->activate_handler != 0) g_signal_handler_block(e->widget, e->activate_handler);
  gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(e->widget), checked);
  if (e->activate_handler != 0) g_signal_handler_unblock(e->widget, e->activate_handler);
  return ok_status();
}

Status GtkMenus::set_text(MenuRef item, const std::string& text) {
  auto w = widget_of(item);
  if (!w) return std::move(w).take_error();
  gtk_menu_item_set_label(GTK_MENU_ITEM(*w), text.c_str());
  return ok_status();
}

Result<std::string> GtkMenus::native_id(MenuRef item) {
  Entry* e = find(item);
  if (e == nullptr) return fail(unknown(item));
  // Bars and standard items are known but have an empty id, so they give an empty string, not an
  // error.
  return e->id;
}

Status GtkMenus::set_app_menu(MenuRef bar) {
  Entry* e = find(bar);
  if (e == nullptr) return fail(unknown(bar));
  if (!e->is_bar) return fail("Menu entry " + std::to_string(bar) + " is no menu bar");
  app_bar_ = e->widget;
  // With no slot set yet the bar is only remembered; set_bar_slot does not call the slot, so a
  // window created later has to fetch the bar through app_bar().
  if (bar_slot_) bar_slot_(app_bar_);
  return ok_status();
}

void GtkMenus::set_handler(MenuEventHandler handler) { handler_ = std::move(handler); }

// Runs inside a GTK signal emission, whose C frames an exception must not cross. Everything the
// handler throws is therefore caught and printed, and the program goes on.
void GtkMenus::activated(MenuRef ref) noexcept {
  Entry* e = find(ref);
  if (e == nullptr || !handler_) return;
  const std::string id = e->id;  // the handler may rebuild menus and drop the entry
  try {
    handler_(app_, id);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "Menu event failed: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "Menu event failed\n");
  }
}

void GtkMenus::standard_action(StandardItem kind) noexcept {
  GtkWindow* window = main_window_ ? main_window_() : nullptr;
  auto editing = [&](const char* command) {
    // Editing commands go to the web view that has the focus; with the focus elsewhere, or no
    // window, the item does nothing.
    if (WebKitWebView* view = focused_view(window)) webkit_web_view_execute_editing_command(view, command);
  };
  switch (kind) {
    case StandardItem::About:
      gtk_show_about_dialog(window, "program-name", "Opalwright", "version", OPALWRIGHT_VERSION, "comments",
                            "Mind maps in two drawings, Classic and Organic", nullptr);
      break;
    case StandardItem::Hide:
    case StandardItem::Minimize:
      if (window != nullptr) gtk_window_iconify(window);
      break;
    case StandardItem::Cut: editing(WEBKIT_EDITING_COMMAND_CUT); break;
    case StandardItem::Copy: editing(WEBKIT_EDITING_COMMAND_COPY); break;
    case StandardItem::Paste: editing(WEBKIT_EDITING_COMMAND_PASTE); break;
    case StandardItem::SelectAll: editing(WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case StandardItem::Fullscreen:
      if (window != nullptr) {
        GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
        // The state is read from the GDK window, so full screen entered by other means is seen
        // too. A window not yet realised has none and counts as not full screen.
        const bool full = gdk != nullptr && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        if (full) gtk_window_unfullscreen(window); else gtk_window_fullscreen(window);
      }
      break;
    case StandardItem::Maximize:
      if (window != nullptr) {
        if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window); else gtk_window_maximize(window);
      }
      break;
    case StandardItem::BringAllToFront:
      // Presenting would also show a hidden window, so one that is hidden is left alone.
      if (window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window))) gtk_window_present(window);
      break;
    case StandardItem::Separator: break;
  }
}

}  // namespace shell::gtk
