// The host's notifications about its design world, and the object that carries one.
//
// Which host event sends which code (the kinds and codes are sdk/HostDispIds.h's
// dispid::notification):
//
//   "zephra.qlm.document"
//     1  DocumentOpened   a project opens (naming the project, then each of its documents), a
//                         document is added to a project
//     4  DocumentChanged  a compile or FileChanged reads a document again because its file
//                         changed; a document is added to a project (naming the project)
//     6  ProjectCompiled  a project was compiled (naming the project), whatever it found
//     7  ProjectClosed    a project closes (after its documents' 8)
//     8  DocumentClosed   a project closes: each of its documents
//     15 FocusChanged     another open project becomes the focused one
//   "zephra.qlm.morvel"
//     3  ChainChanged     a board (JTAG chain) is attached or replaced
//     6  DeviceChanged    the JTAG-identifier mapping of a chain position's device changes
//
// Every notification goes to each registered notification handler (HandleNotification) and
// then to each server view (ReceiveNotification), and is kept in HostState::Notifications.
#pragma once

#include <string>

#include "core/HostObjects.h"

namespace morvel::host {

class THostNotification : public THostObject {
 public:
  THostNotification(const HostStatePtr& state, NotificationRecord record, DispatchPtr document)
      : THostObject(state), Record(std::move(record)), FDocument(std::move(document)) {}
  std::string GetKind() { return Record.Kind; }
  int32_t GetCode() { return Record.Code; }
  std::string GetDocumentPath() { return Record.DocumentPath; }
  std::string GetDocumentKind() { return Record.DocumentKind; }
  DispatchPtr GetDocument() { return FDocument; }
  int32_t GetDeviceIndex() { return Record.DeviceIndex; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  NotificationRecord Record;

 private:
  DispatchPtr FDocument;
};

// A "zephra.qlm.document" notification naming a project or document (path and kind).
void NotifyDocument(const HostStatePtr& state, int32_t code, const std::filesystem::path& path,
                    const std::string& kind, const DispatchPtr& document);
// A "zephra.qlm.morvel" notification about the chain (deviceIndex -1) or one of its devices.
void NotifyMorvel(const HostStatePtr& state, int32_t code, int32_t deviceIndex);

}  // namespace morvel::host
