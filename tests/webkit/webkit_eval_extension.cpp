// A web-process extension that build/webkit-eval loads (never the program):
// it gives every page the driver opens two functions WebKitGTK does not
// expose to pages. The first,
//
//   window.__webkitEvalCollectGarbage()
//
// runs a full, synchronous garbage collection and sweep, then returns
// JavaScriptCore's heap statistics as a plain object: heapSize (bytes held
// by live cells, the memory reported beside them included), heapCapacity,
// extraMemorySize (the part of heapSize held outside the cells: string
// buffers and memory the DOM reports against its wrappers), objectCount,
// protectedObjectCount, globalObjectCount, protectedGlobalObjectCount and
// objectTypeCounts (live cells by class). The second,
//
//   window.__webkitEvalCpuTime()
//
// answers { thread, process }: the CPU time, in milliseconds, the web
// process's main thread (where the page's script, style, layout and
// painting run) and the whole process have used so far. Read at fixed
// points of a page, it tells the work between them apart from the time
// the machine gave to other programs.
#include <JavaScriptCore/JavaScript.h>
#include <time.h>
#include <webkit2/webkit-web-extension.h>

#include <utility>

// Both are exported by libjavascriptcoregtk-4.1 but not declared in its
// installed headers. The public JSGarbageCollect only hints at a collection.
extern "C" {
void JSSynchronousGarbageCollectForDebugging(JSContextRef context);
JSObjectRef JSGetMemoryUsageStatistics(JSContextRef context);
}

namespace {

double cpu_ms(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

JSValueRef cpu_time(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  JSObjectRef times = JSObjectMake(context, nullptr, nullptr);
  for (const auto& [name, clock] : {std::pair{"thread", CLOCK_THREAD_CPUTIME_ID}, std::pair{"process", CLOCK_PROCESS_CPUTIME_ID}}) {
    JSStringRef key = JSStringCreateWithUTF8CString(name);
    JSObjectSetProperty(context, times, key, JSValueMakeNumber(context, cpu_ms(clock)), kJSPropertyAttributeNone, nullptr);
    JSStringRelease(key);
  }
  return times;
}

/// Puts `callback` on the window as a function named `name`, left out of enumeration.
void define(JSGlobalContextRef context, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), key, JSObjectMakeFunctionWithCallback(context, key, callback),
                      kJSPropertyAttributeDontEnum, nullptr);
  JSStringRelease(key);
}

JSValueRef collect_garbage(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  JSSynchronousGarbageCollectForDebugging(context);
  return JSGetMemoryUsageStatistics(context);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  // The JSCContext of the frame offers no way to the JSContextRef the
  // engine's functions take; the older accessor gives it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  define(context, "__webkitEvalCollectGarbage", collect_garbage);
  define(context, "__webkitEvalCpuTime", cpu_time);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
