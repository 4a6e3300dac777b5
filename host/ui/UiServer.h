// The browser screen: the host's windows served to a page over HTTP, read only through the
// window system and the describe message as the text screen reads them, and driven only with
// input messages.
//
// Threads: the HTTP server answers on threads of its own and touches nothing of the host; it
// queues inputs and page connections, which the host's thread takes on each turn of its event
// loop (Turn), where it also compares every window with what the pages were last sent and
// pushes the differences to every page over its event stream (Server-Sent Events).
//
// What a page gets: on connecting, an event "full" with every window; then events "delta"
// with the windows that changed or appeared ("windows") and those that went ("gone"). A window
// is {"id", "parent", "kids": [ids in order], "cls", "text", "visible", "enabled", "focused",
// "bounds": [left, top, width, height] in its parent's client area, "d": its description}.
//
// Security: a random token made at each start must be in every request (?token=); the Host
// header must name the served address and an Origin header, when sent, the served origin, so
// that another site or a rebound name reaches nothing; bodies, queued inputs and pages are
// bounded; an input naming a window that is not shown, or a body that is not an input, is
// refused and changes nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace morvel::host {

class UiServer {
 public:
  struct Options {
    std::string Listen = "127.0.0.1";
    int Port = 0;                      // 0: any free port
    std::filesystem::path PageFolder;  // index.html, app.js, style.css
  };

  explicit UiServer(Options options);
  ~UiServer();
  UiServer(const UiServer&) = delete;
  UiServer& operator=(const UiServer&) = delete;

  // Binds and starts answering; raises std::runtime_error naming the address when it cannot.
  void Start();
  void Stop();
  int Port() const;
  const std::string& Token() const;
  // The address a person opens: http://ADDR:PORT/?token=...
  std::string Address() const;

  // On the host's thread: runs the inputs the pages sent and pushes what changed. True when it
  // ran an input or pushed something.
  bool Turn();

  // On the host's thread: waits at most that long for a page to send an input or connect, so
  // that an idle event loop neither spins nor keeps a person waiting.
  void WaitForInput(std::chrono::milliseconds timeout);

  // Bytes pushed to pages so far (every page counted), and events pushed.
  uint64_t BytesPushed() const;
  // Bytes of the "delta" events made so far, each counted once however many pages get it.
  uint64_t DeltaBytes() const;

  struct Shared;

 private:
  std::shared_ptr<Shared> FShared;
};

}  // namespace morvel::host
