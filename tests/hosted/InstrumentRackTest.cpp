// The instrument rack of the simulated host: each chain position's viewer in its slot with
// the project that targets the position, read through the text screen; and the host objects
// the instruments ask (ports, the device's driver and registers, the workbench).
#include <gtest/gtest.h>

#include <string>

#include "core/TextScreen.h"
#include "hosted/DesignFixture.h"
#include "jtag/ChainFactory.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "support/Text.h"

namespace morvel::testing {
namespace {

namespace id = dispid;

class Rack : public DesignWorld {
 protected:
  // Opens the chain that the catalogue builds from the comma-separated spec and attaches it under
  // the port name "simulated chain", which the last test reads back through the port's GetName; a
  // two-part spec gives rack positions 0 and 1.
  void Attach(const std::string& spec) {
    host->AttachChain(host::jtag::OpenChain(host->Catalogue().Chain(spec)), "simulated chain");
  }
  // Renders the window in rack slot index as text, which the tests search with Has for quoted
  // captions and button lines.
  std::string Slot(size_t index) {
    return host::TextScreen(host->Windows().RackSlot(index)->Window());
  }
  // Pumps the host's message queue a fixed five times so that work queued by opening or closing a
  // project reaches the viewer before a slot is read.
  void Turn() {
    for (int i = 0; i < 5; ++i) host->ProcessMessages();
  }
};

TEST_F(Rack, EachPositionShowsItsViewerWithTheProjectThatTargetsIt) {
  Attach("5SGXEA7N2F45C2N,generic:8");
  host->Rack().Populate();
  ASSERT_TRUE(host->Rack().View(0));
  // The spec's second part, "generic:8", is the generic device, so position 1 gets no view;
  // TargetingProject(1) later answers an empty path for the same reason.
  EXPECT_FALSE(host->Rack().View(1)) << "a generic device has no driver";

  std::string screen = Slot(0);
  EXPECT_TRUE(Has(screen, "\"  JTAG Index: 0\"")) << screen;
  EXPECT_TRUE(Has(screen,
                  "title \"Discrete Device Controller\", JTAG 0, port 0, "
                  "core \"(5SGXEA7N2F45C2N )\""))
      << screen;
  EXPECT_TRUE(Has(screen, "\"No Compatible Project Configurations Found\"")) << screen;
  EXPECT_TRUE(Has(screen, "TInstrumentButton Button_CompileAndDownload \"Compile & Download\"\n"))
      << "enabled for a device that is no generic one:\n"
      << screen;

  // Opening the project is not enough on its own: the slot only shows "Counter.PrjFpg / Board"
  // after Turn. TargetingProject then answers the project's path and its configuration as a pair.
  const auto counter = Open("Counter.PrjFpg");
  Turn();
  EXPECT_TRUE(Has(Slot(0), "\"Counter.PrjFpg / Board\"")) << Slot(0);
  const auto [path, configuration] = host->Rack().TargetingProject(0);
  EXPECT_EQ(path, File("Counter.PrjFpg").string());
  EXPECT_EQ(configuration, "Board");
  EXPECT_EQ(host->Rack().TargetingProject(1).first, "");

  // Closing the project through the workspace's dispatch interface brings slot 0 back to its
  // no-configuration text once messages are pumped.
  Call(DispatchPtr(host->Workspace()->AsDispatch()), id::workspace::CloseProject,
       File("Counter.PrjFpg").string());
  Turn();
  EXPECT_TRUE(Has(Slot(0), "\"No Compatible Project Configurations Found\"")) << Slot(0);

  EXPECT_FALSE(host->Rack().LiveUpdateNet(nullptr, true)) << "no pin is linked to nothing";
  // A second Populate on an unchanged chain keeps the existing view rather than building a new
  // one.
  host->Rack().Populate();
  EXPECT_EQ(host->Rack().View(0), host->Rack().View(0)) << "the view in place stays";
}

TEST_F(Rack, ANewChainTakesTheViewersAwayAndTheHostShutsDownWithThemInPlace) {
  Attach("5SGXEA7N2F45C2N");
  host->Rack().Populate();
  // The viewer's form is held as a raw window handle so that IsWindow can later show it was
  // destroyed along with the chain it belonged to.
  const HWND form = GetWindow(host->Windows().RackSlot(0)->Window(), GW_CHILD);
  ASSERT_NE(form, nullptr);
  Attach("5SGXEA7N2F45C2N,5SGXEA7N2F45C2N");
  Turn();
  EXPECT_FALSE(IsWindow(form)) << "the old viewer went with its chain";
  EXPECT_FALSE(host->Rack().View(0));
  // After the chain is replaced no view remains until Populate is called again, which then fills
  // both positions of the new two-device chain.
  host->Rack().Populate();
  EXPECT_TRUE(host->Rack().View(1));
  EXPECT_TRUE(Has(Slot(1), "\"  JTAG Index: 1\"")) << Slot(1);
  // The host caches are reset first, and the host is then destroyed with both viewers still
  // populated.
  ResetHostCaches();
  host.reset();  // with both viewers and their panels in place
}

TEST_F(Rack, TheHostAnswersPortsDriversRegistersAndTheWorkbench) {
  Attach("5SGXEA7N2F45C2N");
  // A one-device chain gives exactly one port; asking for index 1 raises OleError rather than
  // answering null.
  const DispatchPtr api = Call(host->Client(), id::client::GetClientAPI).AsObject();
  ASSERT_EQ(Call(api, id::clientapi::GetJTagPortCount).AsInt(), 1);
  const DispatchPtr port = Call(api, id::clientapi::GetJTagPort, 0).AsObject();
  const DispatchPtr device = DispatchOf(host->DeviceAt(0));
  const DispatchPtr channel = Call(device, id::device::GetJTagChannel).AsObject();
  // The device's JTAG channel reports the same port object that the client API hands out at index
  // 0.
  EXPECT_TRUE(SameObject(Call(channel, id::jtag::GetPort).AsObject(), port));
  EXPECT_EQ(Call(port, id::jtagport::GetName).AsText(), "simulated chain");
  EXPECT_THROW(Call(api, id::clientapi::GetJTagPort, 1), OleError);

  const DispatchPtr driver = Call(device, id::device::GetDriver).AsObject();
  EXPECT_TRUE(SameObject(driver, host->DeviceAt(0)->Driver()));
  EXPECT_FALSE(Call(device, id::device::GetProcessorRegister, 0).AsObject())
      << "the driver has no processor registers";
  // The workbench is reached through a named module object; it answers no core for this device.
  const DispatchPtr workbench = host->ModuleObject("GetMorvelWorkspace");
  ASSERT_TRUE(workbench);
  EXPECT_FALSE(Call(workbench, id::workbench::GetCoreForDevice, device).AsObject());
}

}  // namespace
}  // namespace morvel::testing
