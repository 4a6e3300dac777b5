// The host's FPGA flow carries out what the rack's instruments ask of it: the processes
// "FPGAFlow:DeviceAction" and "FPGAFlow:FlowAction" with a parameter string that names the
// action and the one-based chain position ("Index"). They run through the same flows and
// driver operations as the build and download commands, for the open FPGA project whose
// configuration targets the position, and print their run as those commands do.
//
//   Target=HardDevice|Action=ResetDevice|Index=N        resets the device
//   Target=HardDevice|Action=ChooseAndDownload|Index=N  downloads a file the user chooses
//   Target=HardDevice|Action=ConfigureJTAGIdMapping|Index=N
//                                                      tells how to map a generic device
//   Action=DownloadExistingHardDeviceFile|Index=N       downloads the project's raw bit file
//   Action=CompileHardDeviceFileAndDownload|Index=N     builds the project, then downloads
//
// The host answers in the parameter string with "Result=" (Success, Failure, Cancelled or
// DidNotRun); what went wrong goes to the messages panel. One action runs at a time: another
// asked while one runs (from a timer or a second press during a build) does not run.
#pragma once

namespace morvel::host {

class HostApp;

void InstallFlowActions(HostApp& host);

}  // namespace morvel::host
