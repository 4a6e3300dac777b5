// The compiled objects of schematic and PCB documents, and their dispatch tables.
#include "design/DesignObjects.h"

#include "sdk/HostDispIds.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace id = dispid;

// ---- arena

ArenaRef::ArenaRef(TDesignArena* arena) : FArena(arena) {
  if (FArena != nullptr) FArena->AddRef();
}

ArenaRef::~ArenaRef() {
  // std::exchange clears the pointer before Release runs, so this ArenaRef never keeps pointing at
  // an arena that Release may have just deleted.
  if (FArena != nullptr) std::exchange(FArena, nullptr)->Release();
}

// The pcb flag is what later makes pins report themselves as "Pad" and makes GetPCBNet return a
// net itself instead of searching the project.
TDesignArena::TDesignArena(const HostStatePtr& state, THostDocument* document, bool pcb)
    : FState(state), FDocument(document), FPcb(pcb) {}

void TDesignArena::Release() {
  // Every design object forwards its AddRef and Release here, so the arena and all the objects it
  // made live until the last reference to any of them is dropped.
  if (--FRefs == 0) delete this;
}

TDesignNet* TDesignArena::FindNet(std::string_view name) const {
  // This is a linear search without regard to case, and the first match wins: "CLK" finds a net
  // read as "clk".
  for (TDesignNet* n : Nets)
    if (SameText(n->Name, name)) return n;
  return nullptr;
}

TDesignNet* TDesignArena::NetNamed(const std::string& name, bool bus) {
  // A name is reused rather than duplicated. The bus flag only ever turns on: if port led made a
  // bus net, a later non-bus mention of led leaves it a bus.
  if (TDesignNet* n = FindNet(name)) {
    n->Bus = n->Bus || bus;
    return n;
  }
  // New nets go to the end of Nets, so nets keep the order in which they were first named.
  Nets.push_back(Make<TDesignNet>(name, bus));
  return Nets.back();
}

std::string MemberNetName(const std::string& bus, int index) {
  // There is no separator between the bus name and the index: bus "led", index 3 gives "led3".
  return bus + std::to_string(index);
}

namespace {

DispatchPtr Face(IDispatch* object) {
  return DispatchPtr(object);
}

template <class T>
DispatchPtr At(const std::vector<T*>& list, int32_t index) {
  // A negative index is checked before the cast to size_t, so it cannot wrap into a huge value.
  // Any out-of-range index yields null rather than an error.
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return Face(list[static_cast<size_t>(index)]->AsDispatch());
}

DispatchPtr DocumentOf(const TDesignArena& arena) {
  THostDocument* d = arena.Document();
  // A document-less arena yields a null dispatch instead of failing.
  return d != nullptr ? Face(d->AsDispatch()) : nullptr;
}

}  // namespace

ArenaRef BuildSchematicObjects(const HostStatePtr& state, THostDocument* document,
                               const SchematicData& sheet) {
  auto* arena = new TDesignArena(state, document, false);
  // hold takes the builder's reference at once. If anything below throws, its destructor releases
  // the arena and the objects built so far.
  ArenaRef hold(arena);
  // Ports are handled before wires and pins, so only ports create bus member nets, and port order
  // fixes the order of member nets.
  for (const PortData& data : sheet.Ports) {
    TDesignPort* port = arena->Make<TDesignPort>(data);
    arena->Ports.push_back(port);
    TDesignNet* net = arena->NetNamed(data.Net, data.Bus);
    port->Net = net;
    net->Items.push_back(port);
    // Members are made only for the first bus port on a net, so a second port on the same bus adds
    // none. For led[3..0], BitCount is 4 and IndexOf(0..3) gives 3, 2, 1, 0, so the members are
    // led3, led2, led1, led0 in that order.
    if (data.Bus && net->Members.empty())
      for (int i = 0; i < data.BitCount(); ++i) {
        // NetNamed is used here too, so an existing net of that name (for example from a port
        // named led3) becomes the member and gains this bus as its parent.
        TDesignNet* member = arena->NetNamed(MemberNetName(data.Net, data.IndexOf(i)), false);
        member->ParentBus = net;
        net->Members.push_back(member);
      }
  }
  for (const WireData& data : sheet.Wires) {
    TDesignWire* wire = arena->Make<TDesignWire>(data);
    arena->Wires.push_back(wire);
    TDesignNet* net = arena->NetNamed(data.Net, data.Bus);
    wire->Net = net;
    net->Items.push_back(wire);
    // A wire appears both in the net's general Items and in its Wires list, so the two counts
    // differ by the ports and pins.
    net->Wires.push_back(wire);
  }
  for (const ComponentData& data : sheet.Components) {
    TDesignComponent* component = arena->Make<TDesignComponent>(data);
    arena->Components.push_back(component);
    for (const PinData& pinData : data.Pins) {
      TDesignPin* pin = arena->Make<TDesignPin>(pinData, *component);
      component->Pins.push_back(pin);
      // An unconnected pin stays on its component but is left without a net and on no net's lists.
      if (pinData.Net.empty()) continue;
      TDesignNet* net = arena->NetNamed(pinData.Net, false);
      pin->Net = net;
      net->Items.push_back(pin);
      net->Pins.push_back(pin);
    }
  }
  return hold;
}

ArenaRef BuildPcbObjects(const HostStatePtr& state, THostDocument* document, const PcbData& board) {
  // A PCB arena has components and pads only. Its pads reuse TDesignPin and join nets just as
  // schematic pins do.
  auto* arena = new TDesignArena(state, document, true);
  ArenaRef hold(arena);
  for (const ComponentData& data : board.Components) {
    TDesignComponent* component = arena->Make<TDesignComponent>(data);
    arena->Components.push_back(component);
    for (const PinData& padData : data.Pins) {
      TDesignPin* pad = arena->Make<TDesignPin>(padData, *component);
      component->Pins.push_back(pad);
      if (padData.Net.empty()) continue;
      TDesignNet* net = arena->NetNamed(padData.Net, false);
      pad->Net = net;
      net->Items.push_back(pad);
      net->Pins.push_back(pad);
    }
  }
  return hold;
}

// ---- objects

TDesignObject::TDesignObject(TDesignArena& arena) : THostObject(arena.State()), FArena(arena) {}

// The arena owns the object's lifetime, so these return fixed values (2 and 1) rather than a real
// count.
ULONG TDesignObject::AddRef() {
  FArena.AddRef();
  return 2;
}

ULONG TDesignObject::Release() {
  FArena.Release();
  return 1;
}

const DispatchTable& TDesignObject::Table() {
  // The name list and the parent table passed last let this table sit at the root of the design
  // objects' chain, above THostObject's.
  static const DispatchTable table({"DesignObject"}, &THostObject::Table());
  return table;
}

DispatchPtr TDesignItem::GetDocument() {
  return DocumentOf(Arena());
}

DispatchPtr TDesignItem::GetNet() {
  // An item with no net, such as an unconnected pin, yields null.
  return Net != nullptr ? Face(Net->AsDispatch()) : nullptr;
}

const DispatchTable& TDesignItem::Table() {
  using C = TDesignItem;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::netitem::GetObjectKind, C, GetObjectKind),
                      MORVEL_DISP(id::netitem::GetDocument, C, GetDocument),
                      MORVEL_DISP(id::netitem::GetNet, C, GetNet),
                      MORVEL_DISP(id::netitem::GetGraphicalObject, C, GetGraphicalObject),
                      MORVEL_DISP(id::netitem::GetName, C, GetName));
  static const DispatchTable table(kEntries, {"NetItem"}, &TDesignObject::Table());
  return table;
}

void TDesignGraphical::SetLiveHighlightText(const std::string& text) {
  // This only stores the text; nothing else reads it in this file.
  LiveHighlightText = text;
}

const DispatchTable& TDesignGraphical::Table() {
  using C = TDesignGraphical;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::graphical::GetLiveHighlightText, C, GetLiveHighlightText),
                      MORVEL_DISP(id::graphical::SetLiveHighlightText, C, SetLiveHighlightText));
  static const DispatchTable table(kEntries, {"GraphicalObject"}, &TDesignObject::Table());
  return table;
}

TDesignWire::TDesignWire(TDesignArena& arena, WireData data)
    : TDesignItem(arena), Data(std::move(data)), Graphical(arena.Make<TDesignGraphical>()) {}

DispatchPtr TDesignWire::GetGraphicalObject() {
  return Face(Graphical->AsDispatch());
}

const DispatchTable& TDesignWire::Table() {
  static const DispatchTable table({"Wire"}, &TDesignItem::Table());
  return table;
}

std::string TDesignPort::GetParameterName(int32_t index) {
  // An out-of-range index yields an empty string rather than an error, matching At's null for
  // lists.
  if (index < 0 || static_cast<size_t>(index) >= Data.Parameters.size()) return {};
  return Data.Parameters[static_cast<size_t>(index)].Name;
}

std::string TDesignPort::GetParameterValue(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Data.Parameters.size()) return {};
  return Data.Parameters[static_cast<size_t>(index)].Value;
}

const DispatchTable& TDesignPort::Table() {
  using C = TDesignPort;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::port::GetDirectionText, C, GetDirectionText),
                      MORVEL_DISP(id::port::GetBitCount, C, GetBitCount),
                      MORVEL_DISP(id::port::GetFirstIndex, C, GetFirstIndex),
                      MORVEL_DISP(id::port::GetBitOrder, C, GetBitOrder),
                      MORVEL_DISP(id::port::GetParameterCount, C, GetParameterCount),
                      MORVEL_DISP(id::port::GetParameterName, C, GetParameterName),
                      MORVEL_DISP(id::port::GetParameterValue, C, GetParameterValue),
                      MORVEL_DISP(id::port::IsBus, C, IsBus));
  static const DispatchTable table(kEntries, {"Port"}, &TDesignItem::Table());
  return table;
}

std::string TDesignPin::GetObjectKind() {
  // One class serves both documents; the arena's pcb flag decides the kind reported.
  return Arena().IsPcb() ? "Pad" : "Pin";
}

DispatchPtr TDesignPin::GetSignalNet() {
  // A pin on a bus net has no signal net, and neither does an unconnected pin.
  return Net != nullptr && !Net->Bus ? Face(Net->AsDispatch()) : nullptr;
}

DispatchPtr TDesignPin::GetComponent() {
  return Face(Component.AsDispatch());
}

const DispatchTable& TDesignPin::Table() {
  using C = TDesignPin;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::componentpin::GetDesignator, C, GetDesignator),
                      MORVEL_DISP(id::componentpin::GetSignalNet, C, GetSignalNet),
                      MORVEL_DISP(id::componentpin::IsPowerPin, C, IsPowerPin),
                      MORVEL_DISP(id::componentpin::GetComponent, C, GetComponent));
  static const DispatchTable table(kEntries, {"ComponentPin"}, &TDesignItem::Table());
  return table;
}

DispatchPtr TDesignComponent::GetPin(int32_t index) {
  return At(Pins, index);
}

DispatchPtr TDesignComponent::GetDocument() {
  return DocumentOf(Arena());
}

const DispatchTable& TDesignComponent::Table() {
  using C = TDesignComponent;
  static constexpr auto kEntries =
      DispatchEntries(MORVEL_DISP(id::component::GetDesignator, C, GetDesignator),
                      MORVEL_DISP(id::component::GetLibraryReference, C, GetLibraryReference),
                      MORVEL_DISP(id::component::GetPinCount, C, GetPinCount),
                      MORVEL_DISP(id::component::GetPin, C, GetPin),
                      MORVEL_DISP(id::component::GetLinkedProjectPath, C, GetLinkedProjectPath),
                      MORVEL_DISP(id::component::GetDocument, C, GetDocument),
                      MORVEL_DISP(id::component::GetFootprint, C, GetFootprint));
  static const DispatchTable table(kEntries, {"Component"}, &TDesignObject::Table());
  return table;
}

DispatchPtr TDesignNet::GetItem(int32_t index) {
  return At(Items, index);
}

DispatchPtr TDesignNet::GetMemberNet(int32_t index) {
  return At(Members, index);
}

DispatchPtr TDesignNet::GetParentBus() {
  return ParentBus != nullptr ? Face(ParentBus->AsDispatch()) : nullptr;
}

DispatchPtr TDesignNet::GetWire(int32_t index) {
  return At(Wires, index);
}

DispatchPtr TDesignNet::GetPin(int32_t index) {
  return At(Pins, index);
}

DispatchPtr TDesignNet::GetDocument() {
  return DocumentOf(Arena());
}

DispatchPtr TDesignNet::GetPCBNet() {
  // On a PCB document a net is its own PCB net.
  if (Arena().IsPcb()) return Face(AsDispatch());
  // A board schematic's net shows on the PCB its project lays out: the net of the same name on
  // the project's last PCB document, as the project's compile left it.
  THostDocument* document = Arena().Document();
  // A sheet outside a project has no PCB to look at.
  if (document == nullptr || document->Project == nullptr) return nullptr;
  const auto& documents = document->Project->Documents();
  // Documents are walked from the end, and only the last PCB document is consulted. If it has no
  // built objects, the result is null even when an earlier PCB has some.
  for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
    if ((*it)->Kind != "PCB") continue;
    if (!(*it)->Objects) return nullptr;
    // FindNet matches without regard to case, so schematic net "clk" finds PCB net "CLK".
    TDesignNet* net = (*it)->Objects->FindNet(Name);
    return net != nullptr ? Face(net->AsDispatch()) : nullptr;
  }
  return nullptr;
}

void TDesignNet::SetLiveHighlightState(int32_t state) {
  // Only 0, 1 and 2 are stored; any other value raises E_INVALIDARG and leaves the previous state
  // unchanged.
  if (state < 0 || state > 2)
    throw OleError(E_INVALIDARG,
                   "A live-highlight state is 0, 1 or 2, not " + std::to_string(state));
  LiveHighlightState = state;
}

const DispatchTable& TDesignNet::Table() {
  using C = TDesignNet;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(id::net::GetName, C, GetName),
      MORVEL_DISP(id::net::GetItemCount, C, GetItemCount),
      MORVEL_DISP(id::net::GetItem, C, GetItem),
      MORVEL_DISP(id::net::GetMemberNetCount, C, GetMemberNetCount),
      MORVEL_DISP(id::net::GetMemberNet, C, GetMemberNet),
      MORVEL_DISP(id::net::GetParentBus, C, GetParentBus),
      MORVEL_DISP(id::net::GetWireCount, C, GetWireCount),
      MORVEL_DISP(id::net::GetWire, C, GetWire), MORVEL_DISP(id::net::GetPinCount, C, GetPinCount),
      MORVEL_DISP(id::net::GetPin, C, GetPin), MORVEL_DISP(id::net::GetDocument, C, GetDocument),
      MORVEL_DISP(id::net::GetPCBNet, C, GetPCBNet),
      MORVEL_DISP(id::net::GetConnectionCount, C, GetConnectionCount),
      MORVEL_DISP(id::net::GetLiveHighlightState, C, GetLiveHighlightState),
      MORVEL_DISP(id::net::SetLiveHighlightState, C, SetLiveHighlightState),
      MORVEL_DISP(id::net::IsBus, C, IsBus));
  // Net chains to TDesignObject, not TDesignItem, so a net does not answer the NetItem entries
  // such as GetNet.
  static const DispatchTable table(kEntries, {"Net"}, &TDesignObject::Table());
  return table;
}

}  // namespace morvel::host
