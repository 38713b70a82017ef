// The program's icon: the embedded image becomes the default window icon,
// which the About dialog shows as its logo (without one it shows the
// theme's missing-image icon).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "shell/gtk/gtk_app.hpp"

TEST(AppIcon, TheEmbeddedIconIsTheWindowIconAndTheAboutLogo) {
  shell::gtk::Options options;
  options.app_id = "org.opalwright.IconTest";
  options.single_instance = false;
  options.icon_asset = "/app-icon.svg";
  shell::gtk::GtkApp app(std::move(options));
  auto built = app.build({});
  ASSERT_TRUE(built.ok()) << built.error();

  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_NE(icons, nullptr);
  auto* icon = static_cast<GdkPixbuf*>(icons->data);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 128);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 128);
  g_list_free(icons);

  GtkWidget* about = gtk_about_dialog_new();
  EXPECT_NE(gtk_about_dialog_get_logo(GTK_ABOUT_DIALOG(about)), nullptr);
  gtk_widget_destroy(about);

  // Ended through its own loop, so the next application of the process can register.
  g_idle_add([](gpointer a) -> gboolean {
    static_cast<shell::App*>(a)->exit(0);
    return G_SOURCE_REMOVE;
  }, static_cast<shell::App*>(&app));
  EXPECT_EQ(app.run([](shell::App&, shell::RunEvent&) {}), 0);
}
