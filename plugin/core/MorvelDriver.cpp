// The driver base: dispatch tables of the host driver interface and the defaults and shared
// services of TMorvelDriver.
#include "plugin/core/MorvelDriver.h"

#include <array>
#include <optional>
#include <vector>

#include "plugin/flow/VendorTools.h"
#include "plugin/gui/HardDeviceViewer.h"
#include "plugin/gui/InstrumentForms.h"
#include "sdk/Bitmap.h"
#include "sdk/DriverDispIds.h"
#include "sdk/FamilyRegistry.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/HostUtil.h"
#include "sdk/Param.h"
#include "sdk/Platform.h"
#include "sdk/Strings.h"
#include "sdk/TapState.h"

namespace morvel {

// The function-local static table is built once, on the first call, and C++ makes that
// initialization thread-safe. Each entry ties a host dispatch id to the member of the same name.
const DispatchTable& TAbstractDeviceInformation::Table() {
  using C = TAbstractDeviceInformation;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(dispid::info::GetIdCode, C, GetIdCode),
      MORVEL_DISP(dispid::info::GetDeviceName, C, GetDeviceName),
      MORVEL_DISP(dispid::info::GetDeviceDescription, C, GetDeviceDescription),
      MORVEL_DISP(dispid::info::GetFamilyName, C, GetFamilyName),
      MORVEL_DISP(dispid::info::GetFamilyDescription, C, GetFamilyDescription),
      MORVEL_DISP(dispid::info::GetLibraryName, C, GetLibraryName),
      MORVEL_DISP(dispid::info::GetVendorPrimitiveLibraryName, C, GetVendorPrimitiveLibraryName),
      MORVEL_DISP(dispid::info::GetBaseName, C, GetBaseName),
      MORVEL_DISP(dispid::info::GetEquivalentGatesForBase, C, GetEquivalentGatesForBase),
      MORVEL_DISP(dispid::info::GetMaxIOForBase, C, GetMaxIOForBase),
      MORVEL_DISP(dispid::info::GetPackageTypeId, C, GetPackageTypeId),
      MORVEL_DISP(dispid::info::GetPackageTypeName, C, GetPackageTypeName),
      MORVEL_DISP(dispid::info::GetPackageTypeDescription, C, GetPackageTypeDescription),
      MORVEL_DISP(dispid::info::GetPackageId, C, GetPackageId),
      MORVEL_DISP(dispid::info::GetPackageName, C, GetPackageName),
      MORVEL_DISP(dispid::info::GetPackageDescription, C, GetPackageDescription),
      MORVEL_DISP(dispid::info::GetPackageDimensions, C, GetPackageDimensions),
      MORVEL_DISP(dispid::info::GetTemperatureGradeId, C, GetTemperatureGradeId),
      MORVEL_DISP(dispid::info::GetTemperatureGradeName, C, GetTemperatureGradeName),
      MORVEL_DISP(dispid::info::GetTemperatureGradeDescription, C, GetTemperatureGradeDescription),
      MORVEL_DISP(dispid::info::GetSpeedGradeId, C, GetSpeedGradeId),
      MORVEL_DISP(dispid::info::GetSpeedGradeName, C, GetSpeedGradeName),
      MORVEL_DISP(dispid::info::GetSpeedGradeDescription, C, GetSpeedGradeDescription),
      MORVEL_DISP(dispid::info::GetOptionDesignatorId, C, GetOptionDesignatorId),
      MORVEL_DISP(dispid::info::GetOptionDesignatorName, C, GetOptionDesignatorName),
      MORVEL_DISP(dispid::info::GetOptionDesignatorDescription, C, GetOptionDesignatorDescription),
      MORVEL_DISP(dispid::info::GetBSDLFilename, C, GetBSDLFilename),
      MORVEL_DISP(dispid::info::GetBSDLEntity, C, GetBSDLEntity),
      MORVEL_DISP(dispid::info::GetVendorName, C, GetVendorName),
      MORVEL_DISP(dispid::info::GetInstructionLength, C, GetInstructionLength),
      MORVEL_DISP(dispid::info::GetDevicePinCount, C, GetDevicePinCount),
      MORVEL_DISP(dispid::info::GetDeviceIOCount, C, GetDeviceIOCount),
      MORVEL_DISP(dispid::info::GetDevicePin, C, GetDevicePin),
      MORVEL_DISP(dispid::info::GetDownloadFileExtensions, C, GetDownloadFileExtensions),
      MORVEL_DISP(dispid::info::GetDSPMultiplierCount, C, GetDSPMultiplierCount),
      MORVEL_DISP(dispid::info::GetClockManagerCount, C, GetClockManagerCount),
      MORVEL_DISP(dispid::info::GetMemorySize, C, GetMemorySize),
      MORVEL_DISP(dispid::info::GetTerminationSupport, C, GetTerminationSupport),
      MORVEL_DISP(dispid::info::GetGlobalClockCount, C, GetGlobalClockCount),
      MORVEL_DISP(dispid::info::GetConfigMemorySize, C, GetConfigMemorySize),
      MORVEL_DISP(dispid::info::GetDiffPairCount, C, GetDiffPairCount),
      MORVEL_DISP(dispid::info::GetHighSpeedDiffPairCount, C, GetHighSpeedDiffPairCount),
      MORVEL_DISP(dispid::info::GetIOStandardCount, C, GetIOStandardCount),
      MORVEL_DISP(dispid::info::GetIOStandard, C, GetIOStandard),
      MORVEL_DISP(dispid::info::GetDeviceDisplayName, C, GetDeviceDisplayName),
      MORVEL_DISP(dispid::info::GetDeviceParameter, C, GetDeviceParameter));
  // Passes null where the driver table passes a base table below, so this table is the root of
  // that chain.
  static const DispatchTable table(kEntries, {"DeviceInformation"}, nullptr);
  return table;
}

// Built once like the device-information table. It is passed &TAbstractDeviceInformation::Table()
// as its base.
const DispatchTable& TAbstractMorvelDriver::Table() {
  using C = TAbstractMorvelDriver;
  static constexpr auto kEntries = DispatchEntries(
      MORVEL_DISP(dispid::driver::GetMorvelDevice, C, GetMorvelDevice),
      MORVEL_DISP(dispid::driver::SetMorvelDevice, C, SetMorvelDevice),
      MORVEL_DISP(dispid::driver::Finalize, C, Finalize),
      MORVEL_DISP(dispid::driver::GetBitmapHandle, C, GetBitmapHandle),
      MORVEL_DISP(dispid::driver::SaveProcessorState, C, SaveProcessorState),
      MORVEL_DISP(dispid::driver::RestoreProcessorState, C, RestoreProcessorState),
      MORVEL_DISP(dispid::driver::CreateRackViewer, C, CreateRackViewer),
      MORVEL_DISP(dispid::driver::GetRackViewer, C, GetRackViewer),
      MORVEL_DISP(dispid::driver::Supports, C, Supports),
      MORVEL_DISP(dispid::driver::ShowAboutDialog, C, ShowAboutDialog),
      MORVEL_DISP(dispid::driver::VendorToolsDescriptor, C, VendorToolsDescriptor),
      MORVEL_DISP(dispid::driver::VendorToolsPresent, C, VendorToolsPresent),
      MORVEL_DISP(dispid::driver::VendorToolsUpToDate, C, VendorToolsUpToDate),
      MORVEL_DISP(dispid::driver::SetProcessorRegisterValue, C, SetProcessorRegisterValue),
      MORVEL_DISP(dispid::driver::GetProcessorRegisterValue, C, GetProcessorRegisterValue),
      MORVEL_DISP(dispid::driver::GetProcessorRegisterWidth, C, GetProcessorRegisterWidth),
      MORVEL_DISP(dispid::driver::GetProcessorRegisterName, C, GetProcessorRegisterName),
      MORVEL_DISP(dispid::driver::GetProcessorRegisterShortName, C, GetProcessorRegisterShortName),
      MORVEL_DISP(dispid::driver::GetProcessorRegisterCount, C, GetProcessorRegisterCount),
      MORVEL_DISP(dispid::driver::GetRegisterIndex_PC, C, GetRegisterIndex_PC),
      MORVEL_DISP(dispid::driver::GetRegisterIndex_SP, C, GetRegisterIndex_SP),
      MORVEL_DISP(dispid::driver::GetSoftBreakpointAddressByteAlign, C,
                  GetSoftBreakpointAddressByteAlign),
      MORVEL_DISP(dispid::driver::GetMemorySpaceWidth, C, GetMemorySpaceWidth),
      MORVEL_DISP(dispid::driver::GetMemorySpaceKind, C, GetMemorySpaceKind),
      MORVEL_DISP(dispid::driver::GetMemorySpaceBytesPerUnit, C, GetMemorySpaceBytesPerUnit),
      MORVEL_DISP(dispid::driver::GetMemorySpaceName, C, GetMemorySpaceName),
      MORVEL_DISP(dispid::driver::GetMemorySpaceShortName, C, GetMemorySpaceShortName),
      MORVEL_DISP(dispid::driver::GetMemorySpaceCount, C, GetMemorySpaceCount),
      MORVEL_DISP(dispid::driver::GetMemorySpace_Program, C, GetMemorySpace_Program),
      MORVEL_DISP(dispid::driver::InitDownload, C, InitDownload),
      MORVEL_DISP(dispid::driver::FinishDownload, C, FinishDownload),
      MORVEL_DISP(dispid::driver::RunDiagnostic, C, RunDiagnostic),
      MORVEL_DISP(dispid::driver::LittleEndian, C, LittleEndian),
      MORVEL_DISP(dispid::driver::ResetDevice, C, ResetDevice),
      MORVEL_DISP(dispid::driver::GetDeviceState, C, GetDeviceState),
      MORVEL_DISP(dispid::driver::ProgramDevice, C, ProgramDevice),
      MORVEL_DISP(dispid::driver::ReadUserCode, C, ReadUserCode),
      MORVEL_DISP(dispid::driver::FlowStage_Build, C, FlowStage_Build),
      MORVEL_DISP(dispid::driver::FlowStage_Download, C, FlowStage_Download),
      MORVEL_DISP(dispid::driver::CoreGen_OutputExtension, C, CoreGen_OutputExtension),
      MORVEL_DISP(dispid::driver::ResetMorvelRegisters, C, ResetMorvelRegisters),
      MORVEL_DISP(dispid::driver::SingleStepProcessor, C, SingleStepProcessor),
      MORVEL_DISP(dispid::driver::RunSingleStepInSubstitutionRegister, C,
                  RunSingleStepInSubstitutionRegister),
      MORVEL_DISP(dispid::driver::ResetProcessor, C, ResetProcessor),
      MORVEL_DISP(dispid::driver::PauseProcessor, C, PauseProcessor),
      MORVEL_DISP(dispid::driver::ContinueProcessor, C, ContinueProcessor),
      MORVEL_DISP(dispid::driver::RunSteps, C, RunSteps),
      MORVEL_DISP(dispid::driver::ProcessorIsPaused, C, ProcessorIsPaused),
      MORVEL_DISP(dispid::driver::ProcessorIsReset, C, ProcessorIsReset),
      MORVEL_DISP(dispid::driver::ProcessorIsRunning, C, ProcessorIsRunning),
      MORVEL_DISP(dispid::driver::ProcessorIsUsingReducedInstructionSet, C,
                  ProcessorIsUsingReducedInstructionSet),
      MORVEL_DISP(dispid::driver::Flash_Reset, C, Flash_Reset),
      MORVEL_DISP(dispid::driver::Flash_Program, C, Flash_Program),
      MORVEL_DISP(dispid::driver::Flash_Configure, C, Flash_Configure),
      MORVEL_DISP(dispid::driver::SetProcessorRegisterWideValue, C, SetProcessorRegisterWideValue),
      MORVEL_DISP(dispid::driver::GetProcessorRegisterWideValue, C, GetProcessorRegisterWideValue),
      MORVEL_DISP(dispid::driver::ConfigureFpgaProject, C, ConfigureFpgaProject),
      MORVEL_DISP(dispid::driver::ShowConfiguration, C, ShowConfiguration),
      MORVEL_DISP(dispid::driver::ShowCurrentSensePanel, C, ShowCurrentSensePanel),
      MORVEL_DISP(dispid::driver::ReleaseResources, C, ReleaseResources),
      MORVEL_DISP(dispid::driver::InvalidateResources, C, InvalidateResources),
      MORVEL_DISP(dispid::driver::CustomAction_Execute, C, CustomAction_Execute),
      MORVEL_DISP(dispid::driver::CustomAction_GetState, C, CustomAction_GetState),
      MORVEL_DISP(dispid::driver::EPM_Download, C, EPM_Download),
      MORVEL_DISP(dispid::driver::EPM_InititateTest, C, EPM_InititateTest),
      MORVEL_DISP(dispid::driver::EPM_GetTestResult, C, EPM_GetTestResult),
      MORVEL_DISP(dispid::driver::EPM_SetPercentCallBack, C, EPM_SetPercentCallBack),
      MORVEL_DISP(dispid::driver::Flash_ResetForBitStream, C, Flash_ResetForBitStream),
      MORVEL_DISP(dispid::driver::GetEmbeddedConstraintFile, C, GetEmbeddedConstraintFile),
      MORVEL_DISP(dispid::driver::SetEmbeddedConstraintFile, C, SetEmbeddedConstraintFile),
      MORVEL_DISP(dispid::driver::AddSoftBreakpoint, C, AddSoftBreakpoint),
      MORVEL_DISP(dispid::driver::RemoveSoftBreakpoint, C, RemoveSoftBreakpoint),
      MORVEL_DISP(dispid::driver::GetMemorySpaceLength, C, GetMemorySpaceLength),
      MORVEL_DISP(dispid::driver::GetFolder_Library, C, GetFolder_Library),
      MORVEL_DISP(dispid::driver::ClockCoreGenerator, C, ClockCoreGenerator),
      MORVEL_DISP(dispid::driver::ClockCoreTemplateGenerator, C, ClockCoreTemplateGenerator),
      MORVEL_DISP(dispid::driver::ClockGeneratorTargetCore, C, ClockGeneratorTargetCore),
      MORVEL_DISP(dispid::driver::CustomCoreGenerator, C, CustomCoreGenerator));
  static const DispatchTable table(kEntries, {"MorvelDriver"},
                                   &TAbstractDeviceInformation::Table());
  return table;
}

// Keeps the core-generator output extension given by the derived driver.
TMorvelDriver::TMorvelDriver(const std::string& coreExt) : FCoreExt(coreExt) {
  // The plug-in's forms and dialogs belong to the host's main window.
  AttachApplicationToHost();
}

// Deletes the two cached picture handles only if they were created. Any exception from
// ReleaseResources is swallowed, because a destructor must not let one escape.
TMorvelDriver::~TMorvelDriver() {
  if (FDeviceImage != 0) DeleteObject(FDeviceImage);
  if (FDeviceAboutImage != 0) DeleteObject(FDeviceAboutImage);
  try {
    ReleaseResources();
  } catch (...) {
    // Destruction goes on; the host objects are released with the fields.
  }
}

// Answers the memory-access interface with this object seen through that interface. Every other id
// goes to the base class.
void* TMorvelDriver::FindInterface(REFIID iid) {
  if (iid == IID_IDeviceMemoryAccess) return static_cast<IDeviceMemoryAccess*>(this);
  return TAbstractMorvelDriver::FindInterface(iid);
}

// Touches no device. A non-null result is set to zero and S_OK is returned, while a null result
// gives E_POINTER.
HRESULT TMorvelDriver::MemoryRead(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  return S_OK;
}

// Behaves like MemoryRead: nothing is written to the device, and a non-null result is zeroed.
HRESULT TMorvelDriver::MemoryWrite(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t* result) {
  if (result == nullptr) return E_POINTER;
  *result = 0;
  return S_OK;
}

// Setting a null device also drops the rack form and view, which were built for the old device.
// Always reports success.
bool TMorvelDriver::SetMorvelDevice(DispatchPtr device) {
  FMorvelDevice = std::move(device);
  if (!FMorvelDevice) ReleaseResources();
  return true;
}

// The handle is cached after the first success and freed in the destructor.
uint32_t TMorvelDriver::GetBitmapHandle() {
  if (FDeviceImage != 0) return FDeviceImage;
  // Without the generic picture there is no picture; a later call tries again.
  std::optional<TBitmap> picture = TBitmap::Load(HostSystemFolder() + "Generic_Hard_Device.bmp");
  if (!picture) return 0;
  // A missing family picture leaves the generic picture undecorated. For example, a 100-wide
  // picture and a 61-wide family picture put the family at x = (100-61)/2 = 19.
  const std::string familyFile = GetFolder_Library() + "DeviceImages/" + GetFamilyName() + ".bmp";
  if (std::optional<TBitmap> family = TBitmap::Load(familyFile)) {
    // Offsets are half the differences, truncated toward zero.
    picture->Draw(*family, (picture->Width - family->Width) / 2,
                  (picture->Height - family->Height) / 2);
  }
  FDeviceImage = picture->CreateHandle();
  return FDeviceImage;
}

// Builds at most one viewer: once FRackForm is set, later calls return until ReleaseResources
// clears it. The form is shown before the view wraps it. A raw pointer is kept because the
// unique_ptr is moved into the view.
void TMorvelDriver::CreateRackViewer() {
  if (FRackForm != nullptr) return;
  std::unique_ptr<TRackInstrumentForm> form = CreateRackForm();
  if (!form) return;
  form->Display(FMorvelDevice);
  TRackInstrumentForm* raw = form.get();
  FRackView = CreateRackView(std::move(form));
  FRackForm = raw;
}

// Returns null when there is no JTAG channel, no JTAG device at the driver's index, or no
// boundary-scan entity for that device. Only the last case shows an error to the user.
std::unique_ptr<TRackInstrumentForm> TMorvelDriver::CreateRackForm() {
  const DispatchPtr channel = GetJTagChannel();
  if (!channel) return nullptr;
  const DispatchPtr jtagDevice =
      Call(channel, dispid::jtag::GetDevice, GetJTagDeviceIndex()).AsObject();
  if (!jtagDevice) return nullptr;
  if (!Call(jtagDevice, dispid::jtagdevice::GetBSDLEntity).AsObject()) {
    ShowError("Failed To find Boundary Scan data for Device\r\rDevice:  " + GetDeviceName(),
              "Error");
    return nullptr;
  }
  auto form = std::make_unique<THardDeviceViewerForm>(FMorvelDevice, jtagDevice);
  form->SetState_Controls();
  return form;
}

// Ownership of the form passes to the view by release(), so the returned view now owns it.
DispatchPtr TMorvelDriver::CreateRackView(std::unique_ptr<TRackInstrumentForm> AForm) {
  return DispatchPtr(new TRackInstrumentView(AForm.release()));
}

// FRackForm is only a borrowed pointer to the form the view owns, so it is cleared along with the
// view to avoid keeping a pointer past the form's life.
void TMorvelDriver::ReleaseResources() {
  // The view takes its form along (at once or from a later turn of the host's loop).
  FRackForm = nullptr;
  FRackView = nullptr;
}

// Drops the references to the host's device and callback objects. Rack objects and cached flow
// stages are left alone.
void TMorvelDriver::ReleaseHostObjects() {
  FMorvelDevice = nullptr;
  FCallBack = nullptr;
}

// These three forward the vendor name to the shared vendor-tool helpers.
std::string TMorvelDriver::VendorToolsDescriptor() {
  return morvel::VendorToolsDescriptor(GetVendorName());
}
bool TMorvelDriver::VendorToolsPresent() {
  return morvel::VendorToolsPresent(GetVendorName());
}
bool TMorvelDriver::VendorToolsUpToDate() {
  return morvel::VendorToolsUpToDate(GetVendorName());
}

namespace {
// The feature-query action table; entries answered false are the processor, debug,
// program-compile and flash-device actions.
constexpr std::array<const char*, 32> kActions = {"None",
                                                  "PauseProcessor",
                                                  "ContinueProcessor",
                                                  "ResetProcessor",
                                                  "SingleStepProcessor",
                                                  "CompileProgram",
                                                  "DownloadProgram",
                                                  "StartDebug",
                                                  "StartAttach",
                                                  "EndDebug",
                                                  "ShowAboutDialog",
                                                  "ResetDevice",
                                                  "DownloadToDevice",
                                                  "ShowViewer",
                                                  "ChooseAndDownload",
                                                  "ProcessorMenu",
                                                  "ConfigureJTAGIdMapping",
                                                  "Flash_ResetDevice",
                                                  "Flash_ConfigureDevice",
                                                  "Flash_DownloadDevice",
                                                  "Flash_ChooseAndDownload",
                                                  "WriteToFlash",
                                                  "ConfigureFpgaProject",
                                                  "ShowConfiguration",
                                                  "ShowCurrentSense",
                                                  "ShowBoardRegistration",
                                                  "CustomAction",
                                                  "OnDblClick",
                                                  "HideViewer",
                                                  "UpdateFirmware",
                                                  "ToggleFirmwareAutoUpdate",
                                                  "VerifyProgram"};

// Indices refer to kActions. Entries 1-9, 15, 17-20 and 31 answer false. For example, "ShowViewer"
// (13) is true and "Flash_DownloadDevice" (19) is false.
bool ActionSupported(size_t entry) {
  return !((entry >= 1 && entry <= 9) || entry == 15 || (entry >= 17 && entry <= 20) ||
           entry == 31);
}
}  // namespace

// The six device-kind words are matched first, ignoring case. Otherwise the text is read as a
// parameter list. A non-empty ToolchainName answers false, and an Action parameter replaces the
// whole text as the action name. A name found nowhere in kActions leaves entry 0 ("None"), which
// answers true.
bool TMorvelDriver::Supports(const std::string& feature) {
  if (SameText(feature, "CPLD")) return IsCPLD();
  if (SameText(feature, "FPGA")) return IsFPGA();
  if (SameText(feature, "PROM")) return IsPROM();
  if (SameText(feature, "PROC")) return IsProcessor();
  if (SameText(feature, "SPROC")) return IsSoftProcessor();
  if (SameText(feature, "GPROC")) return IsGenericProcessor();
  const TParameterList params(feature);
  std::string value;
  if (params.GetState_ParameterAsString("ToolchainName", value) && !value.empty()) return false;
  std::string action = feature;
  if (params.GetState_ParameterAsString("Action", value)) action = value;
  size_t entry = 0;
  for (size_t i = 0; i < kActions.size(); ++i)
    if (SameText(kActions[i], action)) {
      entry = i;
      break;
    }
  return ActionSupported(entry);
}

// The base has no flow stages. Kind 0 is asked for the build stage and kind 1 for the download
// stage.
DispatchPtr TMorvelDriver::CreateFlowStage(int32_t /*kind*/) {
  return nullptr;
}

// Created lazily and cached. While CreateFlowStage returns null, every call asks again.
DispatchPtr TMorvelDriver::FlowStage_Build() {
  if (!FBuildFlow) FBuildFlow = CreateFlowStage(0);
  return FBuildFlow;
}

// Same lazy caching as FlowStage_Build, with kind 1.
DispatchPtr TMorvelDriver::FlowStage_Download() {
  if (!FDownloadFlow) FDownloadFlow = CreateFlowStage(1);
  return FDownloadFlow;
}

// Without an attached device there is no channel, and this returns null instead of calling the
// host.
DispatchPtr TMorvelDriver::GetJTagChannel() {
  if (!FMorvelDevice) return nullptr;
  return Call(FMorvelDevice, dispid::device::GetJTagChannel).AsObject();
}

// Falls back to index 0 when no device is attached.
int32_t TMorvelDriver::GetJTagDeviceIndex() {
  if (!FMorvelDevice) return 0;
  return Call(FMorvelDevice, dispid::device::GetJTagDeviceIndex).AsInt();
}

void TMorvelDriver::OpenChannel() {
  if (DispatchPtr channel = GetJTagChannel()) Call(channel, dispid::jtag::Open);
}

void TMorvelDriver::CloseChannel() {
  if (DispatchPtr channel = GetJTagChannel()) Call(channel, dispid::jtag::Close);
}

// Opens the channel before telling the device that access begins. EndDeviceAccess undoes the two
// steps in reverse order.
void TMorvelDriver::BeginDeviceAccess() {
  OpenChannel();
  if (FMorvelDevice) Call(FMorvelDevice, dispid::device::BeginAccess);
}

void TMorvelDriver::EndDeviceAccess() {
  if (FMorvelDevice) Call(FMorvelDevice, dispid::device::EndAccess);
  CloseChannel();
}

namespace {
// The control register sits at this address and is 8 bits wide. The masks below name its single
// bits, highest first.
constexpr int32_t kControlRegisterAddress = 0x40;
constexpr uint8_t kStepCounterBreakpointEnable = 0x80;
constexpr uint8_t kReset = 0x20;
constexpr uint8_t kDebugEnable = 0x10;
constexpr uint8_t kDebugAcknowledge = 0x08;
constexpr uint8_t kDebugRequest = 0x04;
constexpr uint8_t kDebugStep = 0x02;
constexpr uint8_t kDebuggerProgramSelect = 0x01;

}  // namespace

// Opens the JTAG channel for the bracket's lifetime and closes it in the destructor, so an
// exception thrown mid-sequence still closes it. Nested brackets each issue their own Open and
// Close.
TMorvelDriver::TChannelBracket::TChannelBracket(TMorvelDriver& driver) : FDriver(driver) {
  FDriver.OpenChannel();
}

TMorvelDriver::TChannelBracket::~TChannelBracket() {
  try {
    FDriver.CloseChannel();
  } catch (...) {
    // An error already on its way out wins over a failing close.
  }
}

// Keeps only the low 8 bits of the host's answer. The Set and test helpers work on this cached
// copy until the next write or read.
void TMorvelDriver::ReadControlRegister() {
  if (!FMorvelDevice) throw OleError(E_POINTER, "No host device is attached to the driver");
  FControlRegister = static_cast<uint8_t>(
      Call(FMorvelDevice, dispid::device::ReadRegister, kControlRegisterAddress, 8).AsUInt());
}

// Writes the cached copy, so the bits set or cleared since the last read take effect only here.
void TMorvelDriver::WriteControlRegister() {
  if (!FMorvelDevice) throw OleError(E_POINTER, "No host device is attached to the driver");
  Call(FMorvelDevice, dispid::device::WriteRegister, kControlRegisterAddress, 8,
       static_cast<int32_t>(FControlRegister));
}

// Clears the step-counter, reset, acknowledge, step and program-select bits, and raises enable and
// request in one write. The closing read refreshes the cache with the device's own bits.
void TMorvelDriver::PauseProcessor() {
  const TChannelBracket bracket(*this);
  ReadControlRegister();
  SetControlBit(kStepCounterBreakpointEnable | kReset | kDebugAcknowledge | kDebugStep |
                    kDebuggerProgramSelect,
                false);
  SetControlBit(kDebugEnable | kDebugRequest, true);
  WriteControlRegister();
  ReadControlRegister();
}

// All seven bits are cleared, then enable and request are written set. The second write keeps
// enable but drops request, so the request bit is set for only one write.
void TMorvelDriver::ContinueProcessor() {
  const TChannelBracket bracket(*this);
  ReadControlRegister();
  SetControlBit(kStepCounterBreakpointEnable | kReset | kDebugEnable | kDebugAcknowledge |
                    kDebugRequest | kDebugStep | kDebuggerProgramSelect,
                false);
  SetControlBit(kDebugEnable | kDebugRequest, true);
  WriteControlRegister();
  SetControlBit(kDebugRequest, false);
  WriteControlRegister();
  ReadControlRegister();
}

// Pauses first, then drives reset high and low in two writes. This leaves the debug enable and
// request bits from the pause in place.
void TMorvelDriver::ResetProcessor() {
  const TChannelBracket bracket(*this);
  PauseProcessor();
  SetControlBit(kReset, true);
  WriteControlRegister();
  SetControlBit(kReset, false);
  WriteControlRegister();
  ReadControlRegister();
}

// Pauses, rereads, and then writes twice: first enable and request with reset low, then the same
// value with the step bit added.
void TMorvelDriver::SingleStepProcessor() {
  const TChannelBracket bracket(*this);
  PauseProcessor();
  ReadControlRegister();
  SetControlBit(kReset, false);
  SetControlBit(kDebugRequest | kDebugEnable, true);
  WriteControlRegister();
  SetControlBit(kDebugStep, true);
  WriteControlRegister();
  ReadControlRegister();
}

// Uses no pause. With enable and request set, program select is raised, then step, and both are
// dropped together in a fourth write.
void TMorvelDriver::RunSingleStepInSubstitutionRegister() {
  const TChannelBracket bracket(*this);
  ReadControlRegister();
  SetControlBit(kReset, false);
  SetControlBit(kDebugRequest | kDebugEnable, true);
  WriteControlRegister();
  SetControlBit(kDebuggerProgramSelect, true);
  WriteControlRegister();
  SetControlBit(kDebugStep, true);
  WriteControlRegister();
  SetControlBit(kDebuggerProgramSelect | kDebugStep, false);
  WriteControlRegister();
  ReadControlRegister();
}

// After the pause, the same value with the step bit set is written count times. A count of zero or
// below writes it none.
void TMorvelDriver::RunSteps(int32_t count) {
  const TChannelBracket bracket(*this);
  ReadControlRegister();
  PauseProcessor();
  SetControlBit(kReset, false);
  SetControlBit(kDebugRequest | kDebugEnable, true);
  WriteControlRegister();
  SetControlBit(kDebugStep, true);
  for (int32_t i = 0; i < count; ++i) WriteControlRegister();
  ReadControlRegister();
}

// Paused means both debug enable and the acknowledge bit are set in the value just read.
bool TMorvelDriver::ProcessorIsPaused() {
  const TChannelBracket bracket(*this);
  ReadControlRegister();
  return DebugEnable() && DebugAcknowledge();
}

bool TMorvelDriver::ProcessorIsReset() {
  const TChannelBracket bracket(*this);
  ReadControlRegister();
  return Reset();
}

// Makes two separate register reads, each inside its own channel bracket. Running means neither
// reset nor paused.
bool TMorvelDriver::ProcessorIsRunning() {
  if (ProcessorIsReset()) return false;
  return !ProcessorIsPaused();
}

// Returns quietly when no channel is present. Otherwise it sets instruction 2 on this device
// inside a channel bracket.
void TMorvelDriver::ResetMorvelRegisters() {
  DispatchPtr channel = GetJTagChannel();
  if (!channel) return;
  const TChannelBracket bracket(*this);
  Call(channel, dispid::jtag::SetInstruction, 2, GetJTagDeviceIndex());
}

// Register access over the debug address and data registers. The base has no registers, so
// with it every index is out of range and nothing reaches the channel.
bool TMorvelDriver::RegisterInRange(int32_t index) {
  // This is the only guard before any JTAG traffic, and each public register accessor calls it
  // first.
  return index >= 0 && index < GetProcessorRegisterCount();
}

// Shifts the 8-bit register address under the address instruction, with bit 0x80 marking a write
// (address 5 becomes 0x85). The data is then shifted under the data instruction, using the
// register's own width. A read shifts zeros and returns what was captured.
uint32_t TMorvelDriver::AccessRegister(const DispatchPtr& channel, int32_t index, bool write,
                                       uint32_t value) {
  const int32_t device = GetJTagDeviceIndex();
  const uint32_t address = GetProcessorRegisterAddress(index) | (write ? 0x80u : 0u);
  Call(channel, dispid::jtag::SetInstruction, GetAddressInstruction(), device);
  Call(channel, dispid::jtag::MoveState, TapState::Idle, TapState::DrShift);
  Call(channel, dispid::jtag::ShiftData, address, 8, device);
  Call(channel, dispid::jtag::MoveState, TapState::DrExit1, TapState::Idle);
  Call(channel, dispid::jtag::SetInstruction, GetDataInstruction(), device);
  Call(channel, dispid::jtag::MoveState, TapState::Idle, TapState::DrShift);
  const uint32_t captured = Call(channel, dispid::jtag::ShiftDataCapture, write ? value : 0u,
                                 GetProcessorRegisterWidth(index), device)
                                .AsUInt();
  Call(channel, dispid::jtag::MoveState, TapState::DrExit1, TapState::Idle);
  return captured;
}

// The same two-phase sequence as AccessRegister, but the data travels as a bit string, so
// registers wider than 32 bits fit.
std::string TMorvelDriver::AccessRegisterText(const DispatchPtr& channel, int32_t index, bool write,
                                              const std::string& bits) {
  const int32_t device = GetJTagDeviceIndex();
  const uint32_t address = GetProcessorRegisterAddress(index) | (write ? 0x80u : 0u);
  Call(channel, dispid::jtag::SetInstruction, GetAddressInstruction(), device);
  Call(channel, dispid::jtag::MoveState, TapState::Idle, TapState::DrShift);
  Call(channel, dispid::jtag::ShiftData, address, 8, device);
  Call(channel, dispid::jtag::MoveState, TapState::DrExit1, TapState::Idle);
  Call(channel, dispid::jtag::SetInstruction, GetDataInstruction(), device);
  Call(channel, dispid::jtag::MoveState, TapState::Idle, TapState::DrShift);
  // The text is as long as the register: cut a longer one, pad a shorter one with zeros.
  std::string text = write ? bits : std::string();
  // For example, at width 8, "101" becomes "10100000" and a read shifts "00000000".
  text.resize(GetProcessorRegisterWidth(index), '0');
  std::string captured = Call(channel, dispid::jtag::ShiftDataText, text, device).AsText();
  Call(channel, dispid::jtag::MoveState, TapState::DrExit1, TapState::Idle);
  return captured;
}

// The 64-bit value is cut to its low 32 bits before shifting. Returns false only when the index is
// out of range or there is no channel.
bool TMorvelDriver::SetProcessorRegisterValue(int32_t index, int64_t value) {
  if (!RegisterInRange(index)) return false;
  DispatchPtr channel = GetJTagChannel();
  if (!channel) return false;
  AccessRegister(channel, index, true, static_cast<uint32_t>(value));
  return true;
}

// Returns 0 both for an index out of range and when there is no channel, so those cases cannot be
// told apart from a register that holds zero.
uint32_t TMorvelDriver::GetProcessorRegisterValue(int32_t index) {
  if (!RegisterInRange(index)) return 0;
  DispatchPtr channel = GetJTagChannel();
  if (!channel) return 0;
  return AccessRegister(channel, index, false, 0);
}

bool TMorvelDriver::SetProcessorRegisterWideValue(int32_t index, const std::string& value) {
  if (!RegisterInRange(index)) return false;
  DispatchPtr channel = GetJTagChannel();
  if (!channel) return false;
  AccessRegisterText(channel, index, true, value);
  return true;
}

// Answers the text "0" when no access is possible.
std::string TMorvelDriver::GetProcessorRegisterWideValue(int32_t index) {
  if (!RegisterInRange(index)) return "0";
  DispatchPtr channel = GetJTagChannel();
  if (!channel) return "0";
  return AccessRegisterText(channel, index, false, std::string());
}

// Reports flags 1 and 3 as false and leaves flag 2 as the caller passed it.
void TMorvelDriver::CustomAction_GetState(int32_t /*action*/, InOut<bool> flag1,
                                          InOut<bool> /*flag2*/, InOut<bool> flag3,
                                          VARIANT* /*extra1*/, VARIANT* /*extra2*/) {
  flag1.Set(false);
  flag3.Set(false);
}

// Stops at a failed reset. Otherwise success is judged from the device state read after
// programming.
bool TMorvelDriver::EPM_Download(const std::string& /*a*/, const std::string& fileName,
                                 const std::string& /*c*/) {
  if (!ResetDevice()) return false;
  ProgramDevice(fileName);
  return GetDeviceState() == eDeviceState_Programmed;
}

// Tries the name as given, then the plug-in's embedded library. When the host client API is
// present, it also tries the application folder and the installation's embedded library. The first
// path that exists wins; an empty name gives empty.
std::string TMorvelDriver::FindConstraintFile(const std::string& name) {
  if (name.empty()) return {};
  std::vector<std::string> candidates{name, PluginFolder() + "Library/Embedded/" + name};
  if (DispatchPtr api = HostClientAPI()) {
    candidates.push_back(
        IncludeTrailingPathDelimiter(Call(api, dispid::clientapi::GetApplicationFolder).AsText()) +
        name);
    candidates.push_back(
        IncludeTrailingPathDelimiter(Call(api, dispid::clientapi::GetInstallationFolder).AsText()) +
        "Library/Embedded/" + name);
  }
  for (const std::string& path : candidates)
    if (FileExists(path)) return path;
  return {};
}

// A custom constraint file that is set but not found falls through to the names derived from the
// device, base and family. The processor name is added last, and only when the driver reports one.
std::string TMorvelDriver::GetEmbeddedConstraintFile() {
  if (!FCustomConstraintFile.empty()) {
    std::string found = FindConstraintFile(FCustomConstraintFile);
    if (!found.empty()) return found;
  }
  std::vector<std::string> names{GetDeviceName() + ".Constraint",
                                 GetDeviceParameter("ProcessorDeviceName") + ".Constraint",
                                 GetBaseName() + ".Constraint", GetFamilyName() + ".Constraint"};
  std::string processor;
  if (GetProcessorInformation(processor)) names.push_back(processor + ".Constraint");
  for (const std::string& name : names) {
    std::string found = FindConstraintFile(name);
    if (!found.empty()) return found;
  }
  return {};
}

// The library folder beside the module, always ending in a delimiter, so callers can append names
// directly.
std::string TMorvelDriver::GetFolder_Library() {
  return ModuleFolder() + "Library/";
}

}  // namespace morvel
