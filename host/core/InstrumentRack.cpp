// The instrument rack's views.
#include "core/InstrumentRack.h"

#include <exception>

#include "core/HostApp.h"
#include "core/ProjectFile.h"
#include "sdk/DriverDispIds.h"
#include "sdk/HostCall.h"
#include "sdk/HostDispIds.h"
#include "sdk/Strings.h"

namespace morvel::host {

namespace id = dispid;

void InstrumentRack::Report(const std::string& text) const {
  ReportHostMessage(FHost.Data(), text);
}

// The slot list grows to the device count but never shrinks; a slot that already has a view is
// skipped, so calling again only fills the gaps.
void InstrumentRack::Populate() {
  const size_t count = FHost.Devices().size();
  if (FViews.size() < count) FViews.resize(count);
  for (size_t i = 0; i < count; ++i) {
    Slot& slot = FViews[i];
    if (slot.View) continue;
    const DispatchPtr& driver = FHost.Devices()[i]->Driver();
    const ComPtr<THostFormHolder> holder = FHost.Windows().RackSlot(i);
    if (!driver || !holder) continue;
    try {
      Call(driver, id::driver::CreateRackViewer);
      const DispatchPtr view = Call(driver, id::driver::GetRackViewer).AsObject();
      if (!view) continue;
      Call(view, id::externalform::SetParentWindow, DispatchOf(holder));
      // The out-parameters start at 0, so a view that leaves them untouched gets zero bounds.
      Variant left = Variant::Int(0), top = Variant::Int(0), width = Variant::Int(0),
              height = Variant::Int(0);
      Call(view, id::instrumentview::GetPreferredBounds, ByRef{&left}, ByRef{&top}, ByRef{&width},
           ByRef{&height});
      Call(view, id::instrumentview::SetBounds, left.AsInt(), top.AsInt(), width.AsInt(),
           height.AsInt());
      Call(view, id::externalform::AttachToParent);
      Call(view, id::externalform::Show);
      // The view is recorded only after it is attached and shown, so a failure before that leaves
      // the slot empty and the next Populate tries again.
      slot.View = view;
      slot.Driver = driver;
      // The details are kept with the slot so UpdateProjectDetails can tell when they change.
      const auto [path, target] = TargetingProject(i);
      slot.ProjectPath = path;
      slot.Target = target;
      Call(view, id::instrumentview::SetProjectDetails, path, target);
      Call(view, id::instrumentview::UpdateInstrument);
    } catch (const std::exception& e) {
      // Positions are reported counted from 0 here.
      Report("The instrument of chain position " + std::to_string(i) +
             " could not be shown: " + e.what());
    }
  }
}

void InstrumentRack::Clear() {
  std::vector<Slot> views;
  // Swapping first leaves the rack empty while views are called, so a view that calls back into
  // the rack finds no slots.
  views.swap(FViews);
  for (Slot& slot : views) {
    if (!slot.View) continue;
    try {
      Call(slot.View, id::externalform::SetParentWindow, DispatchPtr());
      // The pins panel behind a view holds host objects: it must go while they are alive.
      if (slot.Driver) Call(slot.Driver, id::driver::ReleaseResources);
    } catch (const std::exception& e) {
      Report(std::string("An instrument could not be detached from the rack: ") + e.what());
    }
    // Each slot is released even when detaching it failed.
    slot.View = nullptr;
    slot.Driver = nullptr;
  }
}

DispatchPtr InstrumentRack::View(size_t index) const {
  return index < FViews.size() ? FViews[index].View : nullptr;
}

// Projects are searched in workspace order and only FPGA ones count; within a project the first
// configuration at the index wins. A failing call throws to the caller.
std::pair<std::string, std::string> InstrumentRack::TargetingProject(size_t index) const {
  const DispatchPtr workspace = DispatchOf(FHost.Workspace());
  const int32_t projects = Call(workspace, id::workspace::GetProjectCount).AsInt();
  for (int32_t p = 0; p < projects; ++p) {
    const DispatchPtr project = Call(workspace, id::workspace::GetProject, p).AsObject();
    if (!project || Call(project, id::document::GetKind).AsText() != kFPGAProjectKind) continue;
    const int32_t configurations = Call(project, id::design::GetConfigurationCount).AsInt();
    for (int32_t c = 0; c < configurations; ++c) {
      const DispatchPtr configuration = Call(project, id::design::GetConfiguration, c).AsObject();
      if (Call(configuration, id::configuration::GetChainPosition).AsInt() ==
          static_cast<int32_t>(index))
        return {Call(project, id::project::GetFileName).AsText(),
                Call(configuration, id::configuration::GetName).AsText()};
    }
  }
  return {};
}

void InstrumentRack::UpdateProjectDetails() {
  for (size_t i = 0; i < FViews.size(); ++i) {
    Slot& slot = FViews[i];
    if (!slot.View) continue;
    try {
      const auto [path, target] = TargetingProject(i);
      // Unchanged details are not sent again, so a view hears only real changes.
      if (path == slot.ProjectPath && target == slot.Target) continue;
      slot.ProjectPath = path;
      slot.Target = target;
      Call(slot.View, id::instrumentview::SetProjectDetails, path, target);
    } catch (const std::exception& e) {
      Report("The instrument of chain position " + std::to_string(i) +
             " did not take its project: " + e.what());
    }
  }
}

void InstrumentRack::UpdateInstruments() {
  // A view that throws stops the loop; the views after it are not refreshed.
  for (const Slot& slot : FViews)
    if (slot.View) Call(slot.View, id::instrumentview::UpdateInstrument);
}

bool InstrumentRack::LiveUpdateNet(const DispatchPtr& net, bool enabled) {
  // The first view answering true takes the request; views after it are not asked.
  for (const Slot& slot : FViews)
    if (slot.View && Call(slot.View, id::instrumentview::LiveUpdateNet, net, enabled).AsBool())
      return true;
  return false;
}

void InstrumentRack::Hidden() {
  for (const Slot& slot : FViews)
    if (slot.View) Call(slot.View, id::instrumentview::Hidden);
}

void InstrumentRack::Notify(const Variant& notification) {
  if (FViews.empty()) return;
  // Anything but a dispatch object is ignored.
  const DispatchPtr object = notification.Type() == VT_DISPATCH ? notification.AsObject() : nullptr;
  if (!object) return;
  const std::string kind = Call(object, id::notification::GetKind).AsText();
  if (kind == id::notification::kMorvel) {
    // A copy: a view may change the rack while it handles the notification.
    std::vector<DispatchPtr> views;
    for (const Slot& slot : FViews)
      if (slot.View) views.push_back(slot.View);
    // Each view's failure is reported on its own, so one error does not keep the notification from
    // the others.
    for (const DispatchPtr& view : views) {
      try {
        Call(view, id::instrumentview::ReceiveNotification, object);
      } catch (const std::exception& e) {
        Report(std::string("An instrument failed on a notification: ") + e.what());
      }
    }
    return;
  }
  if (kind == id::notification::kDocument) {
    // Only a document opened, a project closed or a project compiled are acted on; other codes are
    // ignored.
    const int32_t code = Call(object, id::notification::GetCode).AsInt();
    // On a later turn: the workspace has the project then, or no longer has it.
    if (code == id::notification::DocumentOpened || code == id::notification::ProjectClosed ||
        code == id::notification::ProjectCompiled)
      FHost.Post([this] { UpdateProjectDetails(); });
  }
}

}  // namespace morvel::host
