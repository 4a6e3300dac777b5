// The objects of a compiled schematic or PCB document as the plug-in sees them: ports,
// components and their pins (a PCB's pads), wires and buses with their drawn objects, and the
// nets that join them.
//
// All objects of one compile live in one arena and share its reference count: a plug-in that
// holds any of them keeps the whole compile (and every link between its objects) alive, so the
// links are plain pointers and no cycle of references can leak. A compile of a changed file
// makes a new arena; objects of the old one stay valid for whoever holds them but no longer
// lead to their document (it answers nil), so that nothing stale is taken for current. A net
// is answered as the same object each time it is asked for within one compile.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/HostObjects.h"
#include "design/DesignModel.h"

namespace morvel::host {

class TDesignArena;
class TDesignNet;
class TDesignComponent;

// An object of an arena: its references are the arena's.
class TDesignObject : public THostObject {
 public:
  TDesignObject(TDesignArena& arena);
  ULONG AddRef() override;
  ULONG Release() override;
  TDesignArena& Arena() const { return FArena; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

 private:
  TDesignArena& FArena;
};

// What every item of a net answers: ports, pins, pads, wires and buses.
class TDesignItem : public TDesignObject {
 public:
  using TDesignObject::TDesignObject;
  virtual std::string GetObjectKind() = 0;
  virtual std::string GetName() = 0;
  DispatchPtr GetDocument();
  DispatchPtr GetNet();
  virtual DispatchPtr GetGraphicalObject() { return nullptr; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  TDesignNet* Net = nullptr;
};

class TDesignGraphical : public TDesignObject {
 public:
  using TDesignObject::TDesignObject;
  std::string GetLiveHighlightText() { return LiveHighlightText; }
  void SetLiveHighlightText(const std::string& text);
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  std::string LiveHighlightText;
};

class TDesignWire : public TDesignItem {
 public:
  TDesignWire(TDesignArena& arena, WireData data);
  std::string GetObjectKind() override { return Data.Bus ? "Bus" : "Wire"; }
  std::string GetName() override { return Data.Net; }
  DispatchPtr GetGraphicalObject() override;
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  WireData Data;
  TDesignGraphical* Graphical = nullptr;
};

class TDesignPort : public TDesignItem {
 public:
  TDesignPort(TDesignArena& arena, PortData data) : TDesignItem(arena), Data(std::move(data)) {}
  std::string GetObjectKind() override { return "Port"; }
  std::string GetName() override { return Data.Name; }
  std::string GetDirectionText() { return Data.Direction; }
  int32_t GetBitCount() { return Data.BitCount(); }
  int32_t GetFirstIndex() { return Data.FirstIndex; }
  int32_t GetBitOrder() { return Data.Ascending() ? 1 : 0; }
  int32_t GetParameterCount() { return static_cast<int32_t>(Data.Parameters.size()); }
  std::string GetParameterName(int32_t index);
  std::string GetParameterValue(int32_t index);
  bool IsBus() { return Data.Bus; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  PortData Data;
};

// A component's pin on a schematic, or its pad on a PCB.
class TDesignPin : public TDesignItem {
 public:
  TDesignPin(TDesignArena& arena, PinData data, TDesignComponent& component)
      : TDesignItem(arena), Data(std::move(data)), Component(component) {}
  std::string GetObjectKind() override;
  std::string GetName() override { return Data.Name; }
  std::string GetDesignator() { return Data.Number; }
  DispatchPtr GetSignalNet();
  bool IsPowerPin() { return Data.Power; }
  DispatchPtr GetComponent();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  PinData Data;
  TDesignComponent& Component;
};

class TDesignComponent : public TDesignObject {
 public:
  TDesignComponent(TDesignArena& arena, ComponentData data)
      : TDesignObject(arena), Data(std::move(data)) {}
  std::string GetDesignator() { return Data.Designator; }
  std::string GetLibraryReference() { return Data.LibRef; }
  std::string GetFootprint() { return Data.Footprint; }
  int32_t GetPinCount() { return static_cast<int32_t>(Pins.size()); }
  DispatchPtr GetPin(int32_t index);
  std::string GetLinkedProjectPath() { return LinkedProjectPath; }
  DispatchPtr GetDocument();
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  ComponentData Data;
  std::vector<TDesignPin*> Pins;
  std::string LinkedProjectPath;  // as the PCB project names it
};

class TDesignNet : public TDesignObject {
 public:
  TDesignNet(TDesignArena& arena, std::string name, bool bus)
      : TDesignObject(arena), Name(std::move(name)), Bus(bus) {}
  std::string GetName() { return Name; }
  int32_t GetItemCount() { return static_cast<int32_t>(Items.size()); }
  DispatchPtr GetItem(int32_t index);
  int32_t GetMemberNetCount() { return static_cast<int32_t>(Members.size()); }
  DispatchPtr GetMemberNet(int32_t index);
  DispatchPtr GetParentBus();
  int32_t GetWireCount() { return static_cast<int32_t>(Wires.size()); }
  DispatchPtr GetWire(int32_t index);
  int32_t GetPinCount() { return static_cast<int32_t>(Pins.size()); }
  DispatchPtr GetPin(int32_t index);
  DispatchPtr GetDocument();
  DispatchPtr GetPCBNet();
  int32_t GetConnectionCount() { return static_cast<int32_t>(Pins.size()); }
  int32_t GetLiveHighlightState() { return LiveHighlightState; }
  void SetLiveHighlightState(int32_t state);
  bool IsBus() { return Bus; }
  static const DispatchTable& Table();
  const DispatchTable& GetDispatchTable() const override { return Table(); }

  std::string Name;
  bool Bus;
  std::vector<TDesignItem*> Items;  // in document order
  std::vector<TDesignNet*> Members;
  TDesignNet* ParentBus = nullptr;
  std::vector<TDesignWire*> Wires;
  std::vector<TDesignPin*> Pins;
  int32_t LiveHighlightState = 0;  // PCB nets: 0 none, 1 low, 2 high
};

class TDesignArena {
 public:
  TDesignArena(const HostStatePtr& state, THostDocument* document, bool pcb);
  TDesignArena(const TDesignArena&) = delete;
  TDesignArena& operator=(const TDesignArena&) = delete;
  void AddRef() { ++FRefs; }
  void Release();

  template <class T, class... A>
  T* Make(A&&... args) {
    auto object = std::make_unique<T>(*this, std::forward<A>(args)...);
    T* raw = object.get();
    FObjects.push_back(std::move(object));
    return raw;
  }
  // The net of that name (without regard to case), made when new.
  TDesignNet* NetNamed(const std::string& name, bool bus);
  TDesignNet* FindNet(std::string_view name) const;

  const HostStatePtr& State() const { return FState; }
  THostDocument* Document() const { return FDocument; }
  void DetachDocument() { FDocument = nullptr; }
  bool IsPcb() const { return FPcb; }

  std::vector<TDesignPort*> Ports;
  std::vector<TDesignComponent*> Components;
  std::vector<TDesignNet*> Nets;  // in the order they were first named
  std::vector<TDesignWire*> Wires;

 private:
  ~TDesignArena() = default;
  std::atomic<int32_t> FRefs{0};
  HostStatePtr FState;
  THostDocument* FDocument;
  bool FPcb;
  std::vector<std::unique_ptr<TDesignObject>> FObjects;
};

// The objects of a schematic: ports, wires, buses and components joined by net name; a bus
// port's net is a bus whose member nets are its bits in the port's order.
ArenaRef BuildSchematicObjects(const HostStatePtr& state, THostDocument* document,
                               const SchematicData& sheet);
// The objects of a PCB: components and pads joined by net name.
ArenaRef BuildPcbObjects(const HostStatePtr& state, THostDocument* document, const PcbData& board);

// A bus bit's member net: the bus net's name and the bit's index ("led" bit 3: "led3").
std::string MemberNetName(const std::string& bus, int index);

}  // namespace morvel::host
