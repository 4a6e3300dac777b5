// The browser screen's server: HTTP on threads of its own, windows read on the host's thread.
#include "ui/UiServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/Clock.h"
#include "sdk/Controls.h"
#include "sdk/Strings.h"
#include "ui/ScreenDiff.h"
#include "windowing/Windows.h"

namespace morvel::host {

namespace {

using nlohmann::json;

// Set as the server's payload limit in Routes, so a POST /input body larger than 64 KiB is turned
// away before the handler parses it.
constexpr size_t kMaxBody = size_t{64} * 1024;
// When this many inputs already wait for the host's turn, POST /input answers 429 and queues
// nothing.
constexpr size_t kMaxQueuedInputs = 64;
// With 16 event streams open, a 17th /events request gets 503; the figure also sizes the request
// thread pool.
constexpr size_t kMaxPages = 16;
// A page that reads slower than the host changes is sent everything again once it catches up,
// instead of an ever longer queue.
constexpr size_t kMaxPendingEvents = 64;
// Changes are gathered for this long before they are pushed: the pins scan (100 ms) and a
// build's output still show as they happen, at most 25 events a second.
// On the host's one clock, which a test or benchmark may set.
constexpr uint64_t kPushIntervalMs = 40;
// How long a POST /input request waits for Turn to answer. After that it answers 503, but the
// input stays queued and a later Turn still runs it.
constexpr auto kInputWait = std::chrono::seconds(10);
// A page that went is found out by a failed write: a stream that has nothing to say writes a
// comment this often, so that its thread is soon free for others.
constexpr auto kKeepAlive = std::chrono::seconds(2);
// Every open page holds a thread: there are threads for them all and for requests besides.
constexpr size_t kRequestThreads = 8;
// ReadScreen stops walking once its map holds this many windows, the root included. Windows beyond
// it are not shown, and those sent before are reported as gone.
constexpr size_t kMaxWindows = 20000;

// One input passed from an HTTP thread to the host's thread and held by both through a shared_ptr.
// The request thread waits on Answer's future; Turn or Stop sets it to an HTTP status and a text.
struct PendingInput {
  uint64_t Window = 0;
  std::string Input;  // the input object, as the window system takes it
  std::promise<std::pair<int, std::string>> Answer;
};

// State of one event stream, guarded by Mutex. Turn queues Events and the stream's provider drains
// them. NeedsFull makes the next Turn replace the queue with one "full" event. Closed is set when
// the connection ends.
struct Page {
  std::deque<std::string> Events;
  bool NeedsFull = true;
  bool Closed = false;
};

// Each of the 32 characters takes the low 4 bits of one random_device draw, giving 128 bits. One
// token is made per Shared, so each server start gets a new one.
std::string NewToken() {
  std::random_device device;
  std::string token;
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) token += kHex[device() & 15];
  return token;
}

// Comparing every character whatever the first difference: the time taken tells nothing.
bool SameToken(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The description as the window gives it; checked only when it is sent (see ScreenDiff.h). The
// length last read lets one describe message read it in the usual case.
std::string ReadDescription(HWND window, size_t lastLength) {
  // The previous length is only a size hint for DescribeWindow. An empty answer is stored as "{}",
  // so a window that describes nothing compares and sends as an empty object.
  std::string text = DescribeWindow(window, lastLength);
  return text.empty() ? "{}" : text;
}

// The handle's numeric value is the window's id on the wire. Turn turns a decimal id from an input
// back into a handle the same way.
uint64_t IdOf(HWND window) {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window));
}

std::string IdText(HWND window) {
  return std::to_string(IdOf(window));
}

// A window as the screen read it: its object without its description, and the description's
// text (empty for the root).
struct ScreenWindow {
  std::string Head;
  std::string D;
  std::optional<DescriptionPieces> Pieces;  // D split, once a diff needed it
};
using Screen = std::map<std::string, ScreenWindow>;

// The window's object with one more member.
std::string WithMember(const std::string& head, const char* key, const std::string& value) {
  // Drops the closing brace and appends the member as raw text. For head {"id":"5"}, key "d" and
  // value {}, it gives {"id":"5","d":{}}. The head must be a dumped non-empty object, and callers
  // pass checked JSON as the value.
  return head.substr(0, head.size() - 1) + ",\"" + key + "\":" + value + "}";
}

// Used before a description is sent whole: the first non-blank character must be '{' and the whole
// text must parse.
bool IsObjectText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string::npos && text[first] == '{' && IsJson(text);
}

// Every window the screen shows, by id; a hidden window's children are not read. The root "0"
// lists the top-level windows.
Screen ReadScreen(const Screen& before) {
  Screen screen;
  // The root's "kids" lists the top-level windows in the order GetTopWindow and GW_HWNDNEXT give
  // them.
  json root{{"id", "0"}, {"kids", json::array()}};
  std::vector<std::pair<HWND, HWND>> pending;
  for (HWND w = GetTopWindow(nullptr); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
    root["kids"].push_back(IdText(w));
    pending.emplace_back(w, nullptr);
  }
  screen["0"].Head = root.dump();
  // pending is a stack. It is reversed here, and children are pushed in reverse below, so popping
  // from the back walks depth first in the order each kids list shows.
  std::reverse(pending.begin(), pending.end());
  while (!pending.empty() && screen.size() < kMaxWindows) {
    const auto [window, parent] = pending.back();
    pending.pop_back();
    // A window destroyed since it was listed is skipped. Its id still stands in its parent's kids.
    if (IsWindow(window) == 0) continue;
    // Only the window's own style bit counts. A hidden window is read, but its children are
    // neither listed in kids nor walked.
    const bool visible = (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
    RECT rect{}, parentRect{};
    GetWindowRect(window, &rect);
    // Bounds are offsets from the parent's window rectangle; a top-level window keeps screen
    // coordinates. For example, a child at left 110 in a parent at left 100 gets 10.
    if (parent != nullptr) GetWindowRect(parent, &parentRect);
    json w{{"id", IdText(window)},
           {"parent", parent != nullptr ? IdText(parent) : "0"},
           {"cls", WindowClassName(window)},
           {"text", WindowText(window)},
           {"visible", visible},
           {"enabled", IsWindowEnabled(window) != 0},
           {"focused", GetFocus() == window},
           {"bounds",
            {rect.left - parentRect.left, rect.top - parentRect.top, rect.right - rect.left,
             rect.bottom - rect.top}},
           {"kids", json::array()}};
    if (visible) {
      std::vector<HWND> children;
      for (HWND c = GetWindow(window, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
      for (HWND c : children) w["kids"].push_back(IdText(c));
      for (auto it = children.rbegin(); it != children.rend(); ++it)
        pending.emplace_back(*it, window);
    }
    const std::string id = IdText(window);
    // The length this id's description had on the last screen becomes the hint for reading it now.
    const auto last = before.find(id);
    ScreenWindow& entry = screen[id];
    // Text that is not UTF-8 is replaced rather than refused: a window cannot stop the screen.
    entry.Head = w.dump(-1, ' ', false, json::error_handler_t::replace);
    entry.D = ReadDescription(window, last != before.end() ? last->second.D.size() : 0);
  }
  return screen;
}

// Server-Sent Events framing: an event line, one data line, and a blank line that ends the event.
std::string Event(const char* name, const std::string& data) {
  return std::string("event: ") + name + "\ndata: " + data + "\n\n";
}

// Joins window objects that are already serialized, in the map's string order of ids. Gone ids are
// quoted as they stand; they come from IdText and are plain digits.
std::string WindowsJson(const std::map<std::string, std::string>& windows,
                        const std::vector<std::string>& gone) {
  std::string out = "{\"windows\":[";
  bool first = true;
  for (const auto& [id, text] : windows) {
    if (!first) out += ',';
    first = false;
    out += text;
  }
  out += "],\"gone\":[";
  for (size_t i = 0; i < gone.size(); ++i) out += (i > 0 ? ",\"" : "\"") + gone[i] + "\"";
  out += "]}";
  return out;
}

// Answers empty when the file cannot be opened. ServePage treats empty as not installed, so an
// empty file is refused too.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// Everything the HTTP threads and the host's thread share. Inputs, Pages and Stopping are guarded
// by Mutex, the byte counts are atomic, and Sent, LastPush and Pushed are touched only by Turn.
struct UiServer::Shared {
  Options Opts;
  std::string Token = NewToken();
  // Zero until Start. When Opts.Port is 0, it holds the port the system picked.
  int Port = 0;
  httplib::Server Server;
  std::thread Thread;

  std::mutex Mutex;
  std::condition_variable Wake;     // pages: events to send
  std::condition_variable Arrived;  // the host: an input or a page came
  std::deque<std::shared_ptr<PendingInput>> Inputs;
  std::vector<std::shared_ptr<Page>> Pages;
  bool Stopping = false;
  std::atomic<uint64_t> Bytes{0};

  // The host's thread only: what the pages were sent, descriptions checked.
  Screen Sent;
  // A tick of Clock(). While Pushed is false, the first Turn always reads the screen.
  uint64_t LastPush = 0;
  bool Pushed = false;
  std::atomic<uint64_t> EventBytes{0};

  std::string HostName() const { return Opts.Listen + ":" + std::to_string(Port); }
  bool AllowedHost(const std::string& host) const {
    if (host == HostName()) return true;
    return Opts.Listen == "127.0.0.1" && host == "localhost:" + std::to_string(Port);
  }
  void Refuse(httplib::Response& res, int status, const std::string& why) const {
    res.status = status;
    res.set_content(why + "\n", "text/plain; charset=utf-8");
  }
  void Routes();
  void ServePage(const char* name, const char* type, httplib::Response& res) const;
};

void UiServer::Shared::ServePage(const char* name, const char* type, httplib::Response& res) const {
  // The page's files are read from disk again on each request.
  std::string text = ReadFile(Opts.PageFolder / name);
  if (text.empty())
    return Refuse(res, 500, std::string("the page's ") + name + " is not installed");
  if (std::string(name) == "index.html") {
    const std::string mark = "{{TOKEN}}";
    // The search resumes where the token was written; a hex token cannot contain the mark, so the
    // loop ends.
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at))
      text.replace(at, mark.size(), Token);
  }
  res.set_header("Cache-Control", "no-store");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; style-src 'self'; "
                 "frame-ancestors 'none'");
  res.set_content(text, type);
}

void UiServer::Shared::Routes() {
  // Start runs Routes before binding, so these settings and handlers are in place when the first
  // request arrives.
  Server.set_payload_max_length(kMaxBody);
  // 16 + 8 = 24 threads. Each open stream keeps a thread inside its content provider, so with
  // every page open 8 remain for other requests.
  Server.new_task_queue = [] { return new httplib::ThreadPool(kMaxPages + kRequestThreads); };
  Server.set_read_timeout(5, 0);
  // Runs before every route, the page files included. It checks the token, then Host, then Origin,
  // and the first that fails answers 403.
  Server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (!SameToken(req.get_param_value("token"), Token)) {
      Refuse(res, 403, "refused: the address lacks the host's token (open the address it printed)");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!AllowedHost(req.get_header_value("Host"))) {
      Refuse(res, 403, "refused: the request names another host");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.has_header("Origin") && req.get_header_value("Origin") != "http://" + HostName()) {
      Refuse(res, 403, "refused: the request comes from another site");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  Server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
    ServePage("index.html", "text/html; charset=utf-8", res);
  });
  Server.Get("/app.js", [this](const httplib::Request&, httplib::Response& res) {
    ServePage("app.js", "text/javascript; charset=utf-8", res);
  });
  Server.Get("/style.css", [this](const httplib::Request&, httplib::Response& res) {
    ServePage("style.css", "text/css; charset=utf-8", res);
  });
  Server.Get("/events", [this](const httplib::Request&, httplib::Response& res) {
    // A new page starts with NeedsFull set, so the next Turn sends it a "full" event.
    auto page = std::make_shared<Page>();
    {
      const std::lock_guard lock(Mutex);
      if (Pages.size() >= kMaxPages) return Refuse(res, 503, "refused: too many pages are open");
      Pages.push_back(page);
    }
    // Wakes WaitForInput, whose predicate now sees a page that needs a full event.
    Arrived.notify_all();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, page](size_t, httplib::DataSink& sink) {
          std::deque<std::string> events;
          {
            std::unique_lock lock(Mutex);
            Wake.wait_for(lock, kKeepAlive,
                          [&] { return Stopping || page->Closed || !page->Events.empty(); });
            if (Stopping || page->Closed) return false;
            events.swap(page->Events);
          }
          // A wait that found nothing writes an SSE comment line, so a page that went is found by
          // the failed write.
          if (events.empty()) events.emplace_back(":\n\n");
          for (const std::string& e : events) {
            if (!sink.write(e.data(), e.size())) return false;
            Bytes += e.size();
          }
          return true;
        },
        [this, page](bool) {
          const std::lock_guard lock(Mutex);
          page->Closed = true;
          Pages.erase(std::remove(Pages.begin(), Pages.end(), page), Pages.end());
        });
  });
  Server.Post("/input", [this](const httplib::Request& req, httplib::Response& res) {
    // Parsing without exceptions makes a malformed body a discarded value. It is not an object, so
    // it gets the 400 below.
    const json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("window") || !body["window"].is_string() ||
        !body.contains("input") || !body["input"].is_object() ||
        !body["input"].contains("action") || !body["input"]["action"].is_string())
      return Refuse(res, 400,
                    "refused: an input is {\"window\": ID, \"input\": {\"action\": ...}}");
    auto input = std::make_shared<PendingInput>();
    const std::string id = body["window"].get<std::string>();
    // An id must be one to 20 digits; anything else is answered 404 without queueing.
    if (id.empty() || id.size() > 20 || !std::all_of(id.begin(), id.end(), ::isdigit))
      return Refuse(res, 404, "refused: no such window on the screen");
    input->Window = std::stoull(id);
    input->Input = body["input"].dump();
    // The future is taken before the input is queued, because once queued, Turn or Stop may set
    // the value at any moment.
    std::future<std::pair<int, std::string>> answer = input->Answer.get_future();
    {
      const std::lock_guard lock(Mutex);
      if (Inputs.size() >= kMaxQueuedInputs)
        return Refuse(res, 429, "refused: too many inputs are waiting for the host");
      Inputs.push_back(input);
    }
    Arrived.notify_all();
    if (answer.wait_for(kInputWait) != std::future_status::ready)
      return Refuse(res, 503, "the host is busy; the input waits its turn");
    const auto [status, text] = answer.get();
    // A 404 or 422 from Turn, or a 503 from Stop, is passed on with its text.
    if (status != 200) return Refuse(res, status, text);
    res.set_content("{}", "application/json");
  });
}

UiServer::UiServer(Options options) : FShared(std::make_shared<Shared>()) {
  FShared->Opts = std::move(options);
}

UiServer::~UiServer() {
  Stop();
}

void UiServer::Start() {
  Shared& s = *FShared;
  s.Routes();
  // With Port 0, bind_to_any_port answers the port it bound, stored in s.Port; a value of 0 or
  // less means binding failed.
  const bool bound = s.Opts.Port == 0 ? (s.Port = s.Server.bind_to_any_port(s.Opts.Listen)) > 0
                                      : s.Server.bind_to_port(s.Opts.Listen, s.Opts.Port);
  if (!bound)
    throw std::runtime_error("cannot listen on " + s.Opts.Listen + ":" +
                             std::to_string(s.Opts.Port) +
                             " (in use, or not an address of this machine)");
  if (s.Opts.Port != 0) s.Port = s.Opts.Port;
  // The thread holds its own copy of the shared_ptr. Stop joins it.
  s.Thread = std::thread([shared = FShared] { shared->Server.listen_after_bind(); });
}

// A second call returns at the Stopping check; the destructor calls Stop too.
void UiServer::Stop() {
  Shared& s = *FShared;
  {
    const std::lock_guard lock(s.Mutex);
    if (s.Stopping) return;
    s.Stopping = true;
    // Queued inputs are answered 503, so their request threads stop waiting.
    for (auto& input : s.Inputs) input->Answer.set_value({503, "the host is closing"});
    s.Inputs.clear();
  }
  s.Wake.notify_all();
  s.Arrived.notify_all();
  // Stopping the server ends listen_after_bind. Stream providers woken by Wake see Stopping and
  // end their streams.
  s.Server.stop();
  if (s.Thread.joinable()) s.Thread.join();
}

int UiServer::Port() const {
  return FShared->Port;
}

const std::string& UiServer::Token() const {
  return FShared->Token;
}

std::string UiServer::Address() const {
  return "http://" + FShared->HostName() + "/?token=" + FShared->Token;
}

void UiServer::WaitForInput(std::chrono::milliseconds timeout) {
  Shared& s = *FShared;
  std::unique_lock lock(s.Mutex);
  // Returns early when stopping, when an input is queued, or when a page awaits its full event;
  // otherwise it returns after the timeout.
  s.Arrived.wait_for(lock, timeout, [&s] {
    if (s.Stopping || !s.Inputs.empty()) return true;
    return std::any_of(s.Pages.begin(), s.Pages.end(),
                       [](const std::shared_ptr<Page>& page) { return page->NeedsFull; });
  });
}

uint64_t UiServer::DeltaBytes() const {
  return FShared->EventBytes.load();
}

uint64_t UiServer::BytesPushed() const {
  return FShared->Bytes.load();
}

bool UiServer::Turn() {
  Shared& s = *FShared;
  std::deque<std::shared_ptr<PendingInput>> inputs;
  bool wantFull = false;
  {
    const std::lock_guard lock(s.Mutex);
    if (s.Stopping) return false;
    // The whole queue is taken under the lock and run outside it, so HTTP threads can queue more
    // in the meantime.
    inputs.swap(s.Inputs);
    for (const auto& page : s.Pages) wantFull = wantFull || page->NeedsFull;
  }
  for (const auto& input : inputs) {
    const auto window = reinterpret_cast<HWND>(static_cast<uintptr_t>(input->Window));
    // Only a window the pages were shown, still there and showing, takes input.
    if (s.Sent.count(std::to_string(input->Window)) == 0 || IsWindow(window) == 0 ||
        IsWindowVisible(window) == 0) {
      input->Answer.set_value({404, "refused: no such window on the screen"});
      continue;
    }
    const bool taken = SendInput(window, input->Input);
    input->Answer.set_value(
        taken ? std::make_pair(200, std::string())
              : std::make_pair(422, std::string("the window did not take that input")));
  }
  const uint64_t now = Clock().TickCount();
  // Reading is skipped when no input ran, no page needs a full event, and the last push was under
  // 40 ms ago. For example, with a push at tick 1000, a turn at 1030 is skipped and one at 1040
  // reads again.
  if (inputs.empty() && !wantFull && s.Pushed && now - s.LastPush < kPushIntervalMs) return false;
  s.LastPush = now;
  s.Pushed = true;
  // Sent is passed only for its description lengths, which serve as read hints.
  Screen screen = ReadScreen(s.Sent);
  std::map<std::string, std::string> changed;
  std::vector<std::string> gone;
  for (auto& [id, w] : screen) {
    const auto it = s.Sent.find(id);
    const bool known = it != s.Sent.end();
    // The root has no description, so it always lands here. It and any window whose description
    // did not change send only their head, and only when it is new or differs.
    if (id == "0" || (known && it->second.D == w.D)) {
      // The page keeps the description it has.
      if (!known || it->second.Head != w.Head) changed.emplace(id, w.Head);
      // Pieces move to the new entry, so a later diff need not split the same text again.
      if (known) w.Pieces = std::move(it->second.Pieces);
      continue;
    }
    std::optional<std::string> patch;
    if (known) {
      ScreenWindow& sent = it->second;
      // The sent text is split once, on the first change after it was sent. The new text is split
      // with those pieces as a hint.
      if (!sent.Pieces) sent.Pieces = SplitDescription(sent.D);
      w.Pieces = SplitDescription(w.D, sent.D, sent.Pieces ? &*sent.Pieces : nullptr);
      if (sent.Pieces && w.Pieces) patch = DescriptionPatch(sent.D, *sent.Pieces, w.D, *w.Pieces);
    }
    // A patch goes as "dpatch". Otherwise, when there is no old text, it does not split, or the
    // patch would not be smaller, the whole description goes as "d", replaced by "{}" when it is
    // not an object.
    if (patch) {
      changed.emplace(id, WithMember(w.Head, "dpatch", *patch));
      continue;
    }
    if (!IsObjectText(w.D)) w.D = "{}";
    changed.emplace(id, WithMember(w.Head, "d", w.D));
  }
  // Ids sent before but absent now (destroyed, under a hidden parent, or past kMaxWindows) are
  // reported as gone.
  for (const auto& [id, w] : s.Sent)
    if (screen.count(id) == 0) gone.push_back(id);
  s.Sent = std::move(screen);
  const std::string delta =
      changed.empty() && gone.empty() ? std::string() : Event("delta", WindowsJson(changed, gone));
  s.EventBytes += delta.size();
  std::string full;
  {
    const std::lock_guard lock(s.Mutex);
    for (const auto& page : s.Pages) {
      // The full event is built at most once per turn from the new Sent and shared by every page
      // that needs it. A page with 64 pending events has its queue dropped for it.
      if (page->NeedsFull || page->Events.size() >= kMaxPendingEvents) {
        if (full.empty()) {
          std::map<std::string, std::string> all;
          for (const auto& [id, w] : s.Sent)
            all.emplace(id, id == "0" ? w.Head : WithMember(w.Head, "d", w.D));
          full = Event("full", WindowsJson(all, {}));
        }
        page->Events.clear();
        page->Events.push_back(full);
        page->NeedsFull = false;
      } else if (!delta.empty()) {
        page->Events.push_back(delta);
      }
    }
  }
  s.Wake.notify_all();
  // A turn that only queued full events, with no input and no delta, answers false.
  return !inputs.empty() || !delta.empty();
}

}  // namespace morvel::host
