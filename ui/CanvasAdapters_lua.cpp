#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "binder/Binder.h"
#include "ui/CanvasAdapters.h"
#include "ui/UIBindings.h"

namespace emberlyn {

void RegisterCanvasAdapterBindings(lua::Binder& b) {
  RegisterCanvasAdapterTemplateComponents();
  b.Class<engine::Camera>("Camera").Base<engine::Component>().StaticProperty("main", &engine::Camera::main);
  b.Class<UGUIFollowtarget>("UGUIFollowtarget")
      .Base<engine::Component>()
      .StaticFunction("Get", &UGUIFollowtarget::Get)
      .Function("SetTarget", &UGUIFollowtarget::SetTarget)
      .Function("SetCam", &UGUIFollowtarget::SetCam)
      .Function("SetCanvasTrans", &UGUIFollowtarget::SetCanvasTrans)
      .Property("Target", &UGUIFollowtarget::Target, &UGUIFollowtarget::set_Target);
  b.Class<RectTransformUtils>("RectTransformUtils").StaticFunction("GetRealSize", &RectTransformUtils::GetRealSize);
  // Failures reach the scripts: a refused name or a failed write is a script error for the direct
  // form, and (false, reason) for the callback of the end-of-frame form.
  b.Class<CameraUtil>("CameraUtil")
      .StaticFunction("CaptureScreenToFile", &CameraUtil::CaptureScreenToFile)
      .StaticFunction("CaptureScreenToFileAsyns", &CameraUtil::CaptureScreenToFileAsyns);
}

}  // namespace emberlyn
