/*
 * Describes four C++ classes to the Lua binder: a camera lookup, a canvas follower, a rectangle
 * measurer and a screen capturer. Each b.Class call opens a chain in which a member is registered
 * by name and pointer, and the Doc after it describes that member, so a Doc has to stay directly
 * behind its own entry. The quoted names are what scripts call, separate from the C++ names they
 * point to.
 */
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "binder/Binder.h"
#include "ui/CanvasAdapters.h"
#include "ui/UIBindings.h"

namespace emberlyn {

void RegisterCanvasAdapterBindings(lua::Binder& b) {
  // Takes no binder, so whatever it registers is separate from the script classes described below.
  RegisterCanvasAdapterTemplateComponents();
  b.Class<engine::Camera>("Camera")
      .About("A camera that draws the scene.")
      .Base<engine::Component>()
      .StaticProperty("main", &engine::Camera::main)
      .Doc("The first enabled camera on an active object tagged \"MainCamera\", or nil when there is none.");
  // The target can be set in two ways, by the SetTarget function and by the Target property, and
  // these are bound to two different C++ functions. The property's Doc promises they are the same,
  // so a change to one has to be made in the other.
  b.Class<UGUIFollowtarget>("UGUIFollowtarget")
      .About(
          "Keeps a canvas element over a world object: every frame the target's world position is projected through "
          "the camera onto the screen (or onto the canvas rectangle set with `SetCanvasTrans`) and the element is "
          "moved there. Handy for name plates and markers.")
      .Base<engine::Component>()
      .StaticFunction("Get", &UGUIFollowtarget::Get)
      .Doc(
          "The follower on the canvas element's object, added when missing (its camera starts as `Camera.main`); nil "
          "for a nil object.",
          {"go"})
      .Function("SetTarget", &UGUIFollowtarget::SetTarget)
      .Doc(
          "Sets the world object to follow; nil (or a destroyed target) stops the following, and nothing moves without "
          "a camera.",
          {"target"})
      .Function("SetCam", &UGUIFollowtarget::SetCam)
      .Doc("Sets the camera the target is projected through.", {"camera"})
      .Function("SetCanvasTrans", &UGUIFollowtarget::SetCanvasTrans)
      .Doc(
          "Sets the canvas rectangle whose plane the element is placed on; nil places it straight at the screen point, "
          "as on an overlay canvas.",
          {"canvasRect"})
      .Property("Target", &UGUIFollowtarget::Target, &UGUIFollowtarget::set_Target)
      .Doc("The world object followed, or nil; setting it is `SetTarget`.");
  // There is no Base here or on CameraUtil, unlike the two component classes above: both offer
  // static functions only, so scripts call them without an instance.
  b.Class<RectTransformUtils>("RectTransformUtils")
      .About("Helpers for layout rectangles.")
      .StaticFunction("GetRealSize", &RectTransformUtils::GetRealSize)
      .Doc("The computed width and height of the rectangle in pixels, or (0, 0) for nil.", {"rect"});
  // Failures reach the scripts: a refused name or a failed write is a script error for the direct
  // form, and (false, reason) for the callback of the end-of-frame form.
  b.Class<CameraUtil>("CameraUtil")
      .About(
          "Screen captures to PNG files. Names are relative: files are written under the app's data folder in "
          "\"captures/\", with \".png\" added when missing; absolute names, \"..\" and empty parts are refused.")
      .StaticFunction("CaptureScreenToFile", &CameraUtil::CaptureScreenToFile)
      .Doc(
          "Draws and captures the screen now, writes the PNG and returns its full path; a refused name or a failed "
          "write is a script error.",
          {"fileName"})
      .StaticFunction("CaptureScreenToFileAsyns", &CameraUtil::CaptureScreenToFileAsyns)
      .Doc(
          "Captures the screen at the end of this frame, after all drawing, and one frame later calls `onFinish(ok, "
          "pathOrError)` with true and the file's path, or false and the reason.",
          {"fileName", "onFinish"});
}

}  // namespace emberlyn
