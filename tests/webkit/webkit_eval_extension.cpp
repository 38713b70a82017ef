// A web-process extension that build/webkit-eval loads (never the program):
// it gives every page the driver opens one function of the JavaScript
// engine that WebKitGTK does not expose to pages,
//
//   window.__webkitEvalCollectGarbage()
//
// which runs a full, synchronous garbage collection and sweep, then
// returns JavaScriptCore's heap statistics as a plain object: heapSize
// (bytes held by live cells, the memory reported beside them included),
// heapCapacity, extraMemorySize (the part of heapSize held outside the
// cells: string buffers and memory the DOM reports against its wrappers),
// objectCount, protectedObjectCount, globalObjectCount,
// protectedGlobalObjectCount and objectTypeCounts (live cells by class).
#include <JavaScriptCore/JavaScript.h>
#include <webkit2/webkit-web-extension.h>

// Both are exported by libjavascriptcoregtk-4.1 but not declared in its
// installed headers. The public JSGarbageCollect only hints at a collection.
extern "C" {
void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
JSObjectRef JSGetMemoryUsageStatistics(JSContextRef context);
}

namespace {

JSValueRef collect_garbage(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  JSSynchronousGarbageCollectForDebugging(context);
  return JSGetMemoryUsageStatistics(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  // The JSCContext of the frame offers no way to the JSContextRef the two
  // functions above take; the older accessor gives it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSStringRef name = JSStringCreateWithUTF8CString("__webkitEvalCollectGarbage");
  JSObjectRef function = JSObjectMakeFunctionWithCallback(context, name, collect_garbage);
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), name, function, kJSPropertyAttributeDontEnum,
                      nullptr);
  JSStringRelease(name);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
