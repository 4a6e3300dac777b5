// The instrument rack's content: the rack view of each chain position's driver in that
// position's slot, with the project details of the FPGA project whose configuration targets
// the position.
//
// The views register notification handlers of their own, through which every notification
// reaches them; the rack passes them only the chain's device notifications besides, which a
// view drops when it has seen the same one (document notifications twice would rebuild twice).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "core/HostState.h"
#include "sdk/ComPtr.h"

namespace morvel::host {

class HostApp;

class InstrumentRack {
 public:
  explicit InstrumentRack(HostApp& host) : FHost(host) {}
  InstrumentRack(const InstrumentRack&) = delete;
  InstrumentRack& operator=(const InstrumentRack&) = delete;

  // Asks every position's driver for its rack viewer and puts the view in the position's slot:
  // holder, preferred bounds, attach and show, project details, core information. Positions
  // without a driver, or whose driver makes no viewer, keep an empty slot. Views already in
  // place stay.
  void Populate();
  // Lets every view go, detached from its slot.
  void Clear();
  // The view in a slot; null for an empty one.
  DispatchPtr View(size_t index) const;
  size_t Size() const { return FViews.size(); }

  // The FPGA project (path and configuration) whose configuration targets a position: the
  // first open FPGA project with one; empty strings for none.
  std::pair<std::string, std::string> TargetingProject(size_t index) const;
  // Passes every view the details of its targeting project, when they changed.
  void UpdateProjectDetails();
  // Refreshes the views' core information.
  void UpdateInstruments();
  // The schematic editor's request to watch a net live: the first view that takes it.
  bool LiveUpdateNet(const DispatchPtr& net, bool enabled);
  // The rack was hidden: each view hears it.
  void Hidden();
  // A notification the host sends: device notifications go to the views; a project opened,
  // closed or compiled may change which project targets a position.
  void Notify(const Variant& notification);

 private:
  struct Slot {
    DispatchPtr View;
    DispatchPtr Driver;  // keeps the view too: asked to let it go when the rack is cleared
    std::string ProjectPath;
    std::string Target;
  };
  void Report(const std::string& text) const;
  HostApp& FHost;
  std::vector<Slot> FViews;
};

}  // namespace morvel::host
