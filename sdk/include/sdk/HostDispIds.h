// Dispatch identifiers of the host's automation objects, shared by the plug-in and the
// simulated host. Identifiers that the host fixes are used as given; the others are this
// project's choice and are kept here, in one place, in the 700000 range.
#pragma once

#include "automation/Types.h"

namespace morvel::dispid {

// The host client (ClientAPI_GetClientInterface).
namespace client {
inline constexpr DISPID GetGUIManager = 494;
inline constexpr DISPID GetServerModule = 496;  // name -> the server's module object
inline constexpr DISPID RegisterNotificationHandler = 527;
inline constexpr DISPID UnregisterNotificationHandler = 528;
inline constexpr DISPID GetTimerManager = 531;
inline constexpr DISPID GetProcessLauncher = 625;
inline constexpr DISPID GetInstallationFolder = 770;
inline constexpr DISPID GetClientAPI = 795;
inline constexpr DISPID GetPluginRegistry = 2027;
// The client's server views, by name (ServerView objects, Part of the external-form contract).
inline constexpr DISPID AddServerView = 700001;     // view
inline constexpr DISPID GetServerView = 700002;     // name -> view or nil
inline constexpr DISPID RemoveServerView = 700003;  // view
}  // namespace client

// The client API: folders, cursor, help, main window.
namespace clientapi {
inline constexpr DISPID GetApplicationFolder = 700201;
inline constexpr DISPID GetInstallationFolder = 700202;
inline constexpr DISPID GetSystemFolder = 700203;
inline constexpr DISPID SetCursor = 700204;  // cursor -> previous cursor
inline constexpr DISPID HelpKeywordExists = 700205;
inline constexpr DISPID GetProjectDisplayText = 700206;  // project path -> text
inline constexpr DISPID GetMainWindowHandle = 700207;
inline constexpr DISPID IsShuttingDown = 700208;
inline constexpr DISPID ShowHelpKeyword = 700209;
// keyword -> the help URL for it ("" when the host knows no topic)
inline constexpr DISPID LookupHelpKeyword = 700211;
// a plug-in file's name without folder and extension -> the prefix of its help keywords
inline constexpr DISPID GetHelpPrefix = 700212;
// The host's JTAG ports, in the order it lists them; a channel's port is one of these objects.
inline constexpr DISPID GetJTagPortCount = 700213;
inline constexpr DISPID GetJTagPort = 700214;  // index -> port
// One turn of the host's event loop, as a plug-in that waits lets the host go on.
inline constexpr DISPID ProcessMessages = 700210;
}  // namespace clientapi

// The plug-in registry and its items.
namespace registry {
inline constexpr DISPID GetCount = 700301;
inline constexpr DISPID GetItem = 700302;
inline constexpr DISPID ItemGetFolder = 700311;
inline constexpr DISPID ItemGetFile = 700312;
inline constexpr DISPID ItemGetDisabled = 700313;  // non-zero: the entry is switched off
}  // namespace registry

// The GUI manager: status bar, progress, panels, dialogs.
namespace gui {
inline constexpr DISPID SetStatusBarText = 164;  // pane, text; negative panes are progress
inline constexpr DISPID ShowPanel = 700401;      // panel name, visible
inline constexpr DISPID SetPanelSize = 700402;   // panel name, width, height
inline constexpr DISPID GetPanelSize = 700403;   // panel name -> "width,height"
inline constexpr DISPID MessageDialog = 700404;  // type, caption, text -> modal result
// title, filter ("Name|mask|Name|mask"), selected filter (from 1), initial file -> path, or
// "" when the user cancels.
inline constexpr DISPID FileOpenDialog = 700405;
// key code, Alt, Ctrl, Shift -> true when the host took the key as a shortcut
inline constexpr DISPID HandleShortcut = 700406;
inline constexpr DISPID UpdateShortcuts = 700407;  // the host refreshes what its shortcuts do
}  // namespace gui

// Progress commands sent through the status-bar operation as negative pane numbers.
namespace progress {
inline constexpr int Reset = -3;
inline constexpr int End = -4;
inline constexpr int Caption = -5;
inline constexpr int Finish = -6;
inline constexpr int Step = -7;
}  // namespace progress

// Message dialog types and results.
namespace dialog {
inline constexpr int Warning = 0;
inline constexpr int Error = 1;
inline constexpr int Information = 2;
inline constexpr int Confirmation = 3;
inline constexpr int ResultOk = 1;
}  // namespace dialog

// The timer manager, and the operations the host calls back on handlers.
namespace timer {
inline constexpr DISPID AddTimer = 700501;  // handler, interval ms, enabled -> id
inline constexpr DISPID RemoveTimer = 700502;
inline constexpr DISPID EnableTimer = 700503;  // id, enabled
}  // namespace timer
namespace handler {
inline constexpr DISPID HandleNotification = 266;
inline constexpr DISPID HandleTimerEvent = 267;
}  // namespace handler

// The process launcher.
namespace launcher {
inline constexpr DISPID RunProcess = 700601;  // name, parameters (in-out), view
}  // namespace launcher

// The host's VHDL synthesis service ("EditVHDL.DLL" GetEditVHDLSynthesizer).
namespace synthesizer {
inline constexpr DISPID GetProjectSynthesizer = 701001;  // project object -> synthesizer name
}

// The "FPGAFlow" server module and its vendor tool manager.
namespace fpgaflow {
inline constexpr DISPID GetVendorToolManager = 509009;
}
namespace vendortools {
inline constexpr DISPID Descriptor = 509001;  // vendor -> text
inline constexpr DISPID Present = 509002;     // vendor -> Boolean
inline constexpr DISPID UpToDate = 509003;    // vendor -> Boolean
inline constexpr DISPID ToolPath = 509004;    // vendor, tool -> full path or ""
inline constexpr DISPID Version = 509005;     // vendor -> text
}  // namespace vendortools

// The workspace ("WorkspaceManager.DLL").
namespace workspace {
inline constexpr DISPID GetProjectByPath = 501413;
inline constexpr DISPID OutputLine = 501423;  // text, Boolean, Boolean
inline constexpr DISPID GetOutputPanelNumber = 501447;
inline constexpr DISPID GetMessagesManager = 508377;
inline constexpr DISPID GetProjectCount = 700701;
inline constexpr DISPID GetProject = 700702;
inline constexpr DISPID GetFocusedProject = 700703;
inline constexpr DISPID GetDocumentByPath = 700704;  // an open document of that file, or nil
inline constexpr DISPID IsInteractive = 700705;      // false when the host runs without a UI
inline constexpr DISPID OpenProject = 700706;        // project file -> project (once open)
inline constexpr DISPID CloseProject = 700707;       // project file -> true when it was open
}  // namespace workspace

// Option storage of the workspace and of each project: section and name.
namespace options {
inline constexpr DISPID Read = 700711;    // section, name, default -> text
inline constexpr DISPID Write = 700712;   // section, name, value
inline constexpr DISPID Remove = 700713;  // section, name
}  // namespace options

// The messages panel.
namespace messages {
// class, text, source, document, callback process, callback parameters, image index
inline constexpr DISPID AddMessage = 439;
inline constexpr DISPID AddMessageFromParameters = 440;  // parameter string, callback params
inline constexpr DISPID BeginUpdate = 445;
inline constexpr DISPID EndUpdate = 446;
}  // namespace messages

// Projects and documents.
namespace project {
inline constexpr DISPID GetDocument = 500039;
inline constexpr DISPID GetDocumentCount = 500047;
inline constexpr DISPID GetFileName = 500062;
inline constexpr DISPID GetUserID = 500081;
inline constexpr DISPID GetGoverningProject = 500134;
inline constexpr DISPID GetOutputPath = 700801;
inline constexpr DISPID GetSynthesizer = 700802;
}  // namespace project
namespace document {
inline constexpr DISPID FileAboutToChange = 100;
inline constexpr DISPID FileChanged = 101;
inline constexpr DISPID GetFileName = 500331;
// Answered by documents and projects alike: "SCH", "PCB", "FPGAPROJECT", "PCBPROJECT",
// "EMBEDDEDPROJECT", or another document's kind ("VHDL", "TCL", "TEXT").
inline constexpr DISPID GetKind = 702001;
// Its compiled content stands for the file as it is on disk now.
inline constexpr DISPID IsUpToDate = 702002;
inline constexpr DISPID GetProject = 702003;  // -> the project that holds it, or nil
}  // namespace document

// The design world that the pins panel and the previews link pins to: projects' kinds,
// compiling, configurations, the content of schematic and PCB documents, and the host's
// notifications. The objects answer these beside the document and project operations above.
namespace design {
// Project: compile (documents read again where their files changed, the top-level schematic
// and the nets brought up to date) -> true without errors.
inline constexpr DISPID Compile = 702011;
inline constexpr DISPID GetTopLevelDocument = 702012;  // -> nil until compiled
inline constexpr DISPID GetConfigurationCount = 702013;
inline constexpr DISPID GetConfiguration = 702014;         // index -> configuration
inline constexpr DISPID SetCurrentConfiguration = 702015;  // name -> true when it has one
inline constexpr DISPID GetCurrentConfiguration = 702016;  // -> configuration or nil
// PCB document (nil: the project's last) -> component mappings; reads the document first
// when it has no components yet.
inline constexpr DISPID GetComponentMappings = 702017;
}  // namespace design
namespace configuration {
inline constexpr DISPID GetName = 702021;
inline constexpr DISPID GetDeviceName = 702022;
inline constexpr DISPID GetChainPosition = 702023;  // from 0, -1 when not given
}  // namespace configuration
namespace mappings {
inline constexpr DISPID GetCount = 702031;
inline constexpr DISPID GetSchematicComponent = 702032;  // index -> component
inline constexpr DISPID GetPCBComponent = 702033;        // index -> component
}  // namespace mappings
// A schematic or PCB document's content (answered by the document; empty until compiled).
namespace sheet {
inline constexpr DISPID GetPortCount = 702041;
inline constexpr DISPID GetPort = 702042;
inline constexpr DISPID GetComponentCount = 702043;
inline constexpr DISPID GetComponent = 702044;
inline constexpr DISPID GetNetCount = 702045;
inline constexpr DISPID GetNet = 702046;
inline constexpr DISPID GetNetByName = 702047;  // name -> net or nil
}  // namespace sheet
// Ports, component pins, wires and buses: the items of nets.
namespace netitem {
inline constexpr DISPID GetObjectKind = 702061;  // "Port", "Pin", "Pad", "Wire", "Bus"
inline constexpr DISPID GetDocument = 702062;
inline constexpr DISPID GetNet = 702063;              // nil when not connected
inline constexpr DISPID GetGraphicalObject = 702064;  // wires and buses; nil for others
inline constexpr DISPID GetName = 702065;
}  // namespace netitem
namespace port {
inline constexpr DISPID GetDirectionText = 702051;
inline constexpr DISPID GetBitCount = 702052;
inline constexpr DISPID GetFirstIndex = 702053;
inline constexpr DISPID GetBitOrder = 702054;  // 1 ascending, 0 descending
inline constexpr DISPID GetParameterCount = 702055;
inline constexpr DISPID GetParameterName = 702056;   // index -> name
inline constexpr DISPID GetParameterValue = 702057;  // index -> value
inline constexpr DISPID IsBus = 702058;
}  // namespace port
namespace net {
inline constexpr DISPID GetName = 702071;
inline constexpr DISPID GetItemCount = 702072;
inline constexpr DISPID GetItem = 702073;
inline constexpr DISPID GetMemberNetCount = 702074;  // a bus's nets, one per bit in port order
inline constexpr DISPID GetMemberNet = 702075;
inline constexpr DISPID GetParentBus = 702076;  // the bus a member net belongs to, or nil
inline constexpr DISPID GetWireCount = 702077;  // its wires (a bus net: its buses)
inline constexpr DISPID GetWire = 702078;
inline constexpr DISPID GetPinCount = 702079;  // the component pins on it
inline constexpr DISPID GetPin = 702080;
inline constexpr DISPID GetDocument = 702081;
// The net of that name on the PCB of the net's project (a PCB net: itself), or nil.
inline constexpr DISPID GetPCBNet = 702082;
inline constexpr DISPID GetConnectionCount = 702083;     // PCB: the pads on it
inline constexpr DISPID GetLiveHighlightState = 702084;  // PCB: 0 none, 1 low, 2 high
inline constexpr DISPID SetLiveHighlightState = 702085;
inline constexpr DISPID IsBus = 702086;
}  // namespace net
// The drawn object of a wire or bus; the live-highlight text shows beside it.
namespace graphical {
inline constexpr DISPID GetLiveHighlightText = 702091;
inline constexpr DISPID SetLiveHighlightText = 702092;
}  // namespace graphical
namespace component {
inline constexpr DISPID GetDesignator = 702101;
inline constexpr DISPID GetLibraryReference = 702102;
inline constexpr DISPID GetPinCount = 702103;
inline constexpr DISPID GetPin = 702104;
// The FPGA project the component carries, as the PCB project names it (relative to the PCB
// project's folder, or absolute); "" for none.
inline constexpr DISPID GetLinkedProjectPath = 702105;
inline constexpr DISPID GetDocument = 702106;
inline constexpr DISPID GetFootprint = 702107;
}  // namespace component
namespace componentpin {
inline constexpr DISPID GetDesignator = 702111;  // the pin number
inline constexpr DISPID GetSignalNet = 702112;   // the net that carries its signal, or nil
inline constexpr DISPID IsPowerPin = 702113;     // the pin's flag: a power pin
inline constexpr DISPID GetComponent = 702114;
}  // namespace componentpin

// Host notifications: the object handed to HandleNotification (266) and to server views'
// ReceiveNotification (64).
namespace notification {
inline constexpr DISPID GetKind = 702121;  // the kind text below
inline constexpr DISPID GetCode = 702122;
inline constexpr DISPID GetDocumentPath = 702123;  // "" when it names no document
inline constexpr DISPID GetDocumentKind = 702124;
inline constexpr DISPID GetDocument = 702125;     // the project or document, or nil
inline constexpr DISPID GetDeviceIndex = 702126;  // chain position, -1 for none
inline constexpr const char* kDocument = "zephra.qlm.document";
inline constexpr const char* kMorvel = "zephra.qlm.morvel";
// Codes of kDocument (the host's events that send them: host/design/Workspace.cpp).
inline constexpr int DocumentOpened = 1;
inline constexpr int DocumentChanged = 4;
inline constexpr int ProjectCompiled = 6;
inline constexpr int ProjectClosed = 7;
inline constexpr int DocumentClosed = 8;
inline constexpr int FocusChanged = 15;
// Codes of kMorvel.
inline constexpr int ChainChanged = 3;
inline constexpr int DeviceChanged = 6;
}  // namespace notification

// The schematic server (client GetServerModule "Sch").
namespace schserver {
inline constexpr DISPID SetLiveHighlighting = 702201;  // on
inline constexpr DISPID IsLiveHighlighting = 702202;
// component name, library path -> a temporary container, handed back to FreeLibraryComponent
inline constexpr DISPID GetLibraryComponent = 702203;
inline constexpr DISPID FreeLibraryComponent = 702204;
inline constexpr DISPID CreatePainterView = 702205;  // -> a painter view (an external form)
}  // namespace schserver
namespace libcomponent {
inline constexpr DISPID GetPartCount = 702211;  // 0 when the component was not found
inline constexpr DISPID GetName = 702212;
}  // namespace libcomponent
// A painter view: external form (49 to 59) that draws one part of a library component.
namespace painter {
inline constexpr DISPID DrawComponent = 702221;            // name, library path, part (from 1)
inline constexpr DISPID HighlightPins = 702222;            // pin list, colour, second colour
inline constexpr DISPID ShowSpecifiedPinsOnly = 702223;    // pin list ("" shows every pin)
inline constexpr DISPID ShowPinsAsSelected = 702224;       // pin list
inline constexpr DISPID RenameSpecifiedPins = 702225;      // parameter string number=new name
inline constexpr DISPID SetPinSelectionListener = 702226;  // listener or nil
}  // namespace painter
// What the host calls on the listeners of the painter view and the model editor, with the
// selected pins as a comma-separated list of pin numbers.
namespace selection {
inline constexpr DISPID ComponentPinsSelected = 502787;
inline constexpr DISPID ModelPinsSelected = 503256;
}  // namespace selection

// The PCB server (client GetServerModule "PCB"): live highlighting of a PCB document by path.
namespace pcbserver {
inline constexpr DISPID StartLiveHighlighting = 702301;  // document path
inline constexpr DISPID EndLiveHighlighting = 702302;
inline constexpr DISPID RefreshLiveHighlighting = 702303;
inline constexpr DISPID IsLiveHighlighting = 702304;
}  // namespace pcbserver

// The model-type manager ("IntegratedLibrary.dll" LibApi_GetModelTypeManager), its model
// types, their editors and the highlighting model editor they are.
namespace modeltypes {
inline constexpr DISPID GetModelType = 702401;  // name ("PCBLIB") -> model type or nil
}
namespace modeltype {
inline constexpr DISPID GetName = 702411;
inline constexpr DISPID GetServerName = 702412;  // the client server to start for it
inline constexpr DISPID GetEditor = 702413;
}  // namespace modeltype
namespace modeleditor {
inline constexpr DISPID GetExternalForm = 702421;        // -> the editor's form (external form)
inline constexpr DISPID DrawModel = 702422;              // form, model name, data file path
inline constexpr DISPID HighlightPins = 702431;          // form, pin list, colour, second colour
inline constexpr DISPID ShowSpecifiedPinsOnly = 702432;  // form, pin list
inline constexpr DISPID ShowPinsAsSelected = 702433;     // form, pin list
inline constexpr DISPID RegisterSelectionChangedListener = 702434;  // form, listener or nil
}  // namespace modeleditor

// The integrated library manager ("IntegratedLibrary.dll" LibApi_GetLibraryManager).
namespace libraries {
// component name, library (a file name or path; "" for every library), out symbol library
// path, out library file found -> true when found
inline constexpr DISPID FindComponent = 702501;
// component name, library path, model type, index -> the model's name, "" for none
inline constexpr DISPID GetComponentModel = 702502;
// integrated library path, model name, model type -> the file that holds the model's data
inline constexpr DISPID GetModelDatafilePath = 702503;
inline constexpr DISPID InstallLibrary = 702504;  // path -> true when installed
inline constexpr DISPID GetInstalledLibraryCount = 702505;
inline constexpr DISPID GetInstalledLibrary = 702506;  // index -> path
}  // namespace libraries

// The device manager ("MorvelManager.dll") and its device families.
namespace devices {
inline constexpr DISPID GetDeviceFamily = 700901;  // family name -> family or nil
inline constexpr DISPID GetDeviceByName = 700902;  // device name -> device information or nil
// The JTAG-identifier mapping of generic devices: IDCODE, instruction length -> the device
// name and its library ("" when unmapped); setting one tells the chain's viewers.
inline constexpr DISPID GetMappedDeviceName = 700903;
inline constexpr DISPID GetMappedLibraryName = 700904;
inline constexpr DISPID SetJTagIdMapping = 700905;  // IDCODE, length, name, library
// a component's library reference, the wanted one -> true when they name the same device
inline constexpr DISPID LibraryReferenceMatches = 700906;
inline constexpr DISPID BrowseDevice = 700907;  // device name, parameter string -> text
}  // namespace devices
namespace family {
inline constexpr DISPID GetName = 700911;
inline constexpr DISPID HasParameter = 700912;
inline constexpr DISPID GetParameter = 700913;  // name -> text, empty when absent
}  // namespace family

// The host's object for one chain position (IMorvelDevice).
namespace device {
inline constexpr DISPID ResetDevice = 503636;  // fixed by the host: call the attached driver
inline constexpr DISPID GetDeviceState = 503637;
inline constexpr DISPID ProgramDevice = 503638;
inline constexpr DISPID GetJTagChannel = 700001;
inline constexpr DISPID GetJTagDeviceIndex = 700002;
inline constexpr DISPID ReadRegister = 700003;   // address, width -> value
inline constexpr DISPID WriteRegister = 700004;  // address, width, value
inline constexpr DISPID BeginAccess = 700005;
inline constexpr DISPID EndAccess = 700006;
inline constexpr DISPID GetDeviceName = 700007;
inline constexpr DISPID GetProcessorRegister = 700008;  // index -> register object or nil
inline constexpr DISPID GetDriver = 700009;             // -> the attached driver or nil
}  // namespace device
// The FPGA workbench ("FPGAFlow.DLL" GetMorvelWorkspace) and its cores: the core of a device
// is the soft design that runs on it, named by two identification texts.
namespace workbench {
inline constexpr DISPID GetCoreForDevice = 702601;  // host device object -> core or nil
}  // namespace workbench
namespace morvelcore {
inline constexpr DISPID GetIdentification1 = 702611;
inline constexpr DISPID GetIdentification2 = 702612;
}  // namespace morvelcore
// A processor register of a device (the host's face of the driver's register).
namespace processorregister {
inline constexpr DISPID GetValue = 700151;
inline constexpr DISPID SetValue = 700152;  // value
}  // namespace processorregister

// The host JTAG channel (IJTagChannel).
namespace jtag {
inline constexpr DISPID Open = 700101;
inline constexpr DISPID Close = 700102;
inline constexpr DISPID GetDeviceCount = 700103;
inline constexpr DISPID GetDevice = 700104;
inline constexpr DISPID Flush = 700105;
inline constexpr DISPID SetInstruction = 700106;
inline constexpr DISPID GotoState = 700107;
inline constexpr DISPID MoveState = 700108;
inline constexpr DISPID ClockTMS = 700109;
inline constexpr DISPID ScanData = 700110;
inline constexpr DISPID ShiftData = 700111;
inline constexpr DISPID ShiftDataCapture = 700112;
inline constexpr DISPID ShiftDataText = 700113;
inline constexpr DISPID GetPort = 700114;
}  // namespace jtag

// A chain position as the channel describes it (IJTagDevice), and the channel's port.
namespace jtagdevice {
inline constexpr DISPID GetName = 700131;
inline constexpr DISPID GetIdCode = 700132;
inline constexpr DISPID GetInstructionLength = 700133;
inline constexpr DISPID GetIndex = 700134;
inline constexpr DISPID GetBSDLEntity = 700135;   // -> the position's entity, or nil
inline constexpr DISPID SampleBoundary = 700136;  // entity (nil: its own); see BoundarySampling.h
}  // namespace jtagdevice
namespace jtagport {
inline constexpr DISPID GetName = 700141;
}  // namespace jtagport

// External forms that the host embeds, their holders, server views and drag targets.
namespace externalform {
inline constexpr DISPID SetParentWindow = 49;  // holder (may be nil)
inline constexpr DISPID AttachToParent = 50;
inline constexpr DISPID DetachFromParent = 51;
inline constexpr DISPID GetBounds = 52;  // out left, out top, out width, out height
inline constexpr DISPID GetCaption = 53;
inline constexpr DISPID GetHandle = 54;
inline constexpr DISPID Hide = 55;
inline constexpr DISPID SetBounds = 56;  // left, top, width, height
inline constexpr DISPID SetFocus = 57;
inline constexpr DISPID Show = 58;
inline constexpr DISPID FocusFirstControl = 59;
}  // namespace externalform
namespace serverview {
inline constexpr DISPID IsPanel = 60;
inline constexpr DISPID GetViewName = 61;
inline constexpr DISPID GetViewState = 62;
inline constexpr DISPID SetViewState = 63;
inline constexpr DISPID ReceiveNotification = 64;
inline constexpr DISPID GetViewStateEx = 65;  // integer, out state
inline constexpr DISPID SetViewStateEx = 66;  // integer, state
inline constexpr DISPID DragEnter = 9;        // drag object
inline constexpr DISPID DragOver = 10;        // drag object
inline constexpr DISPID DragLeave = 11;       // drag object
inline constexpr DISPID DragDrop = 12;        // drag object
inline constexpr DISPID CanDrop = 13;         // drag object, integer, shift state -> Boolean
// A categorized view: where the host lists it.
inline constexpr DISPID GetCategory = 577;
inline constexpr DISPID GetSubCategory = 578;
}  // namespace serverview
namespace holder {
inline constexpr DISPID GetHandle = 69;        // -> the holder's window handle (0: none)
inline constexpr DISPID SetDialogHandle = 70;  // handle: the application's dialog window
inline constexpr DISPID CaptionChanged = 71;
}  // namespace holder
namespace dragobject {
inline constexpr DISPID SetCursor = 6;  // cursor
}  // namespace dragobject
// An instrument's view in the rack (IInstrumentView), after the external-form operations.
namespace instrumentview {
inline constexpr DISPID UpdateInstrument = 503697;
inline constexpr DISPID GetProjectDetails = 503698;   // out path, out target
inline constexpr DISPID SetProjectDetails = 503699;   // path, target
inline constexpr DISPID GetPreferredBounds = 503700;  // out left, top, width, height
inline constexpr DISPID SetBounds = 503701;           // left, top, width, height
inline constexpr DISPID LiveUpdateNet = 503702;       // net, enabled -> Boolean
inline constexpr DISPID ReceiveNotification = 503703;
inline constexpr DISPID Hidden = 503704;
}  // namespace instrumentview
// The system's "no" cursor, as the drag object's cursor takes it.
inline constexpr int32_t kCursorNo = 32648;

}  // namespace morvel::dispid
