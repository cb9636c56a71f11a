/*
 * Exposes the scene views, data components and helper classes to Lua, together with the
 * script-facing documentation of each member. RegisterViewsBindings is the entry point: it binds
 * the physics types that contact callbacks hand over, registers the animation messages and the
 * template factories, then binds the classes one by one. A view reaches a script through its
 * static Get; the script assigns functions to the callback fields, and engine events then flow
 * through the C++ view into those functions. Data components expose their fields directly, while
 * the helper classes offer static functions only.
 */
#include "engine/physics/Physics.h"
#include "binder/Binder.h"
#include "ui/UIBindingHelpers.h"
#include "views/DataComponents.h"
#include "views/EffectUtils.h"
#include "views/SceneViews.h"
#include "views/ViewBindings.h"

namespace emberlyn {

namespace {

// The destroy step of a view, offered to the scripts as a call of its own.
template <class T>
void DestroyStep(lua::ClassBuilder<T>& c) {
  // Calls the same method as the engine's destruction, but the component stays on its object and
  // new callbacks can be assigned afterwards. Running it twice does no harm to the callbacks,
  // since the second run finds them empty unless a script has set them again. T needs a publicly
  // callable OnDestroy.
  c.Function("OnDestroy", [](T& v) { v.OnDestroy(); })
      .Doc(
          "Runs the view's destroy step now: clears its callbacks (a `SceneDelegateView` calls its `OnDestroyAction` "
          "first).");
}

void RegisterPhysicsTypes(lua::Binder& b) {
  b.Class<engine::Collider>("Collider")
      .About(
          "The shape of a scene object for contacts: collisions are reported to `SceneColliderView` and "
          "`SceneColliderStayView`, trigger contacts to `SceneTriggerView` and `SceneTriggerStayView`, in the physics "
          "step after each fixed step.")
      .Base<engine::Component>()
      .Field("isTrigger", &engine::Collider::isTrigger)
      .Doc("Whether the collider is a trigger: its contacts are reported as trigger events, not collisions.")
      .Property("attachedRigidbody", &engine::Collider::attachedRigidbody)
      .Doc("The rigid body on this object or its nearest parent, or nil.");
  b.Class<engine::Rigidbody>("Rigidbody")
      .About(
          "The rigid body of a scene object: its mass and velocity, which contacts report to the other side "
          "(`Collision.rigidbody`). The framework does not simulate motion.")
      .Base<engine::Component>()
      .Field("mass", &engine::Rigidbody::mass)
      .Doc("The body's mass (default 1).")
      .Field("velocity", &engine::Rigidbody::velocity)
      .Doc(
          "The body's velocity as a `Vector3`, in world units per second (kept as set; nothing moves the object by "
          "it).");
  // Unlike the collider and the rigid body, this is bound without a component base: it is a record
  // of one contact, not something attached to an object. Its references are unwrapped with get(),
  // so the script receives the object itself and not the holder. Of the contact points only their
  // number is offered, converted to int for the script.
  b.Class<engine::Collision>("Collision")
      .About(
          "What one side of a collision learns about the other, as `SceneColliderView` hands it over. It stays "
          "readable after the callback.")
      .Property("collider", [](engine::Collision& c) { return c.collider.get(); })
      .Doc("The other collider.")
      .Property("gameObject", [](engine::Collision& c) { return c.gameObject.get(); })
      .Doc("The other collider's object.")
      .Property("rigidbody", [](engine::Collision& c) { return c.rigidbody.get(); })
      .Doc("The other side's rigid body, or nil.")
      .Field("relativeVelocity", &engine::Collision::relativeVelocity)
      .Doc("The speed of the two sides relative to each other, as a `Vector3`.")
      .Property("contactCount", [](engine::Collision& c) { return static_cast<int>(c.contacts.size()); })
      .Doc("The number of contact points.");
}

}  // namespace

void RegisterViewsBindings(lua::Binder& b) {
  RegisterPhysicsTypes(b);
  // This registration serves the engine, which calls the animation methods by name; the bindings
  // of the same methods further down serve scripts. Removing it would cut off animation events and
  // animator state messages even though the Lua class still looked complete. A repeated call
  // returns early.
  AnimaEventView::RegisterMessages();
  // Registers factories for more types than get a Lua class here: EffectTime and the one-shot
  // adjusters, for example, can be placed by scene data but are not bound in this function.
  RegisterViewTemplateComponents();
  {
    using V = SceneDelegateView;
    // Each view is bound in its own block, so the alias V and the builder c can be reused without
    // clashing. Within a block, a Doc call describes the member added just before it, so every
    // CallbackField line and the Doc line after it must stay together when members are moved or
    // inserted.
    auto c = b.Class<V>("SceneDelegateView")
                 .About(
                     "Turns its object's life-cycle steps into script callbacks: creation, start, enable, disable and "
                     "destruction. Each callback field holds one function; every callback is cleared when the object "
                     "is destroyed.");
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Doc("The view on the object, added when missing; nil for a nil object.", {"go"});
    DestroyStep(c);
    uibind::CallbackField(c, "OnCreateAction", &V::OnCreateAction);
    c.Doc(
        "`fn()`: called when the view wakes up: at once for an object that is active when the view is added (before a "
        "script can set this), otherwise when the object is first activated.");
    // Get may have to add the view, and on an active object the creation callback has then already
    // passed. Start comes later, before the first frame update, so a function assigned right after
    // Get is still in time for this one.
    uibind::CallbackField(c, "OnStartAction", &V::OnStartAction);
    c.Doc("`fn()`: called once before the object's first frame update.");
    uibind::CallbackField(c, "OnEnableAction", &V::OnEnableAction);
    c.Doc("`fn()`: called each time the object or the view is turned on.");
    uibind::CallbackField(c, "OnDisableAction", &V::OnDisableAction);
    c.Doc("`fn()`: called each time the object or the view is turned off.");
    // A script that runs OnDestroy itself triggers this callback then. The later destruction of
    // the object does not repeat it, because the field was emptied, unless a new function has been
    // assigned in between.
    uibind::CallbackField(c, "OnDestroyAction", &V::OnDestroyAction);
    c.Doc("`fn()`: called when the object (or the view) is destroyed, before the callbacks are cleared.");
  }
  {
    using V = SceneColliderView;
    auto c = b.Class<V>("SceneColliderView")
                 .About(
                     "Reports collisions of its object's colliders to the scripts: when a contact begins and when it "
                     "ends (for triggers use `SceneTriggerView`).");
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Doc("The view on the object, added when missing; nil for a nil object.", {"go"});
    DestroyStep(c);
    uibind::CallbackField(c, "OnEnterAction", &V::OnEnterAction);
    c.Doc("`fn(collision)`: a contact began; `collision` describes the other side.");
    uibind::CallbackField(c, "OnExitAction", &V::OnExitAction);
    c.Doc("`fn(collision)`: a contact ended.");
  }
  {
    using V = SceneColliderStayView;
    // Lasting contacts have a view of their own, so an object that carries only SceneColliderView
    // makes no script call per physics step. An object that needs begin, end and stay takes both
    // views, each with its own callbacks and its own destroy step.
    auto c = b.Class<V>("SceneColliderStayView")
                 .About("Reports, every physics step, the collisions its object's colliders keep touching.");
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Doc("The view on the object, added when missing; nil for a nil object.", {"go"});
    DestroyStep(c);
    uibind::CallbackField(c, "OnStayAction", &V::OnStayAction);
    c.Doc("`fn(collision)`: called in each physics step while a contact lasts.");
  }
  {
    using V = SceneTriggerView;
    // Trigger callbacks pass the other collider itself, not a Collision, so relative velocity and
    // contact count are not available here. A script can still reach the other body through the
    // collider's attachedRigidbody.
    auto c = b.Class<V>("SceneTriggerView")
                 .About(
                     "Reports trigger contacts of its object (a pair where one collider `isTrigger`): when the other "
                     "collider enters and when it leaves.");
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Doc("The view on the object, added when missing; nil for a nil object.", {"go"});
    DestroyStep(c);
    uibind::CallbackField(c, "OnEnterAction", &V::OnEnterAction);
    c.Doc("`fn(other)`: the collider `other` entered the trigger.");
    uibind::CallbackField(c, "OnExitAction", &V::OnExitAction);
    c.Doc("`fn(other)`: the collider `other` left the trigger.");
  }
  {
    using V = SceneTriggerStayView;
    // Calls follow the physics steps and not the drawn frames, so a script should not count them
    // as frames; one frame can contain several steps or none.
    auto c = b.Class<V>("SceneTriggerStayView")
                 .About("Reports, every physics step, the colliders that stay inside its object's trigger.");
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Doc("The view on the object, added when missing; nil for a nil object.", {"go"});
    DestroyStep(c);
    uibind::CallbackField(c, "OnStayAction", &V::OnStayAction);
    c.Doc("`fn(other)`: called in each physics step while the collider `other` stays in the trigger.");
  }
  {
    using V = AnimaEventView;
    auto c = b.Class<V>("AnimaEventView")
                 .About(
                     "Turns the animation events and animator state changes of its object into script callbacks; each "
                     "event carries the text given in the animation data.");
    // The five event methods are bound as ordinary functions too, so a script can raise an event
    // by hand. Such a call takes the same path as an engine message: OnAnimaStart("x") invokes
    // OnAnimaStartAction with "x", and does nothing if no function is set.
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Doc("The view on the object, added when missing; nil for a nil object.", {"go"})
        .Function("OnAnimaStart", &V::OnAnimaStart)
        .Doc("Raises the animation-start event: calls `OnAnimaStartAction(param)`.", {"param"})
        .Function("OnAnimaTrigger", &V::OnAnimaTrigger)
        .Doc("Raises a trigger event: calls `OnAnimaTriggerAction(param)`.", {"param"})
        .Function("OnAnimaEnd", &V::OnAnimaEnd)
        .Doc("Raises the animation-end event: calls `OnAnimaEndAction(param)`.", {"param"})
        .Function("OnEnterAnima", &V::OnEnterAnima)
        .Doc("Reports that an animator state was entered: calls `OnEnterAnimaAction(param)`.", {"param"})
        .Function("OnExitAnima", &V::OnExitAnima)
        .Doc("Reports that an animator state was left: calls `OnExitAnimaAction(param)`.", {"param"});
    DestroyStep(c);
    uibind::CallbackField(c, "OnAnimaStartAction", &V::OnAnimaStartAction);
    c.Doc("`fn(param)`: an animation reached its start event.");
    uibind::CallbackField(c, "OnAnimaEndAction", &V::OnAnimaEndAction);
    c.Doc("`fn(param)`: an animation reached its end event.");
    // The text here is the StateName of the AnimaStateListener attached to the state. Entering
    // that state sends "OnEnterAnima" to the animator's object, the registered method runs on the
    // view, and the view invokes this callback. An object without the view therefore reports
    // nothing to scripts.
    uibind::CallbackField(c, "OnEnterAnimaAction", &V::OnEnterAnimaAction);
    c.Doc("`fn(stateName)`: the animator entered a state.");
    uibind::CallbackField(c, "OnExitAnimaAction", &V::OnExitAnimaAction);
    c.Doc("`fn(stateName)`: the animator left a state.");
    uibind::CallbackField(c, "OnAnimaTriggerAction", &V::OnAnimaTriggerAction);
    c.Doc("`fn(param)`: an animation reached a trigger event (a hit frame, a sound cue).");
  }
  {
    using V = PhoneShake;
    auto c =
        b.Class<V>("PhoneShake")
            .About(
                "Detects a shake of the phone from the device's acceleration: a rise of the sideways (x) acceleration "
                "above a threshold between two frames counts as one shake, which ends the listening.");
    // Callbacks should be assigned before StartListenShake, because the first reading can be taken
    // inside that call. With a threshold of 1 and a first x reading of 1.4, the rise from the
    // starting value 0 is already enough, and OnShaked runs before the call returns.
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Doc("The detector on the object, added when missing; nil for a nil object.", {"go"})
        .Function("StartListenShake", &V::StartListenShake)
        .Doc(
            "Starts listening (stopping a listening already running) with `threshold`, the rise of the x acceleration "
            "between two frames that counts as a shake.",
            {"threshold"})
        .Function("StopListenShake", &V::StopListenShake)
        .Doc("Stops listening.")
        .Property("listening", &V::listening)
        .Doc("True while the detector listens.");
    DestroyStep(c);
    // The callback may call StartListenShake directly. The finished listener has already given up
    // its handle, so listening reads false at this point, and the new listener waits one frame so
    // that the same tilt is not counted twice.
    uibind::CallbackField(c, "OnShaked", &V::OnShaked);
    c.Doc("`fn()`: a shake was detected; listening has ended (call `StartListenShake` again for more).");
    // Invoked before the shake test, so the reading that sets off a shake arrives here first and
    // OnShaked follows in the same frame. Calling StopListenShake or destroying the object from a
    // callback ends the readings.
    uibind::CallbackField(c, "OnShakeVec", &V::OnShakeVec);
    c.Doc("`fn(acceleration)`: called every frame while listening, with the device's acceleration as a `Vector3`.");
  }
  // ParamSet has two functions named Get, so the cast selects the static one that takes an object,
  // and the lookup by key is offered to scripts as GetValue. Scripts can replace Keys and Values
  // separately, which may leave them unequal: with Keys {"a", "b"} and Values {"1"}, GetValue("b")
  // is empty and ContainKey("b") is false.
  b.Class<ParamSet>("ParamSet")
      .About(
          "An ordered list of key-value texts carried by a scene object, usually filled in by the scene data; keys "
          "compare exactly and the first match counts.")
      .Base<engine::Component>()
      .StaticFunction("Get", static_cast<ParamSet* (*)(engine::GameObject*)>(&ParamSet::Get))
      .Doc("The set on the object, added when missing; nil for a nil object.", {"go"})
      .Field("Keys", &ParamSet::Keys)
      .Doc("The keys, as an array of strings (parallel to `Values`).")
      .Field("Values", &ParamSet::Values)
      .Doc("The values, as an array of strings (parallel to `Keys`).")
      .Function("Add", &ParamSet::Add)
      .Doc("Replaces the value of an existing key, or appends the pair.", {"key", "value"})
      .Function("ContainKey", &ParamSet::ContainKey)
      .Doc("True when the key is in the set.", {"key"})
      .Function("GetValue", [](ParamSet& p, const std::string& key) { return p.Get(key); })
      .Doc("The key's value, or an empty string when the key is missing.", {"key"});
  // Since Get adds a missing component, a script that only tests an object for a tag leaves an
  // empty CustomTag behind on it. An empty Tag therefore does not show whether the scene data
  // placed one.
  b.Class<CustomTag>("CustomTag")
      .About("A free text tag on a scene object, for the scripts' own grouping.")
      .Base<engine::Component>()
      .StaticFunction("Get", &CustomTag::Get)
      .Doc("The tag component on the object, added when missing; nil for a nil object.", {"go"})
      .Field("Tag", &CustomTag::Tag)
      .Doc("The tag text (default empty).");
  // The names are passed on in the order the scene data lists them, and neither the factory nor
  // this binding checks that an animation of that name exists.
  b.Class<FlyPointData>("FlyPointData")
      .About("A list of animation names carried by a scene object, usually filled in by the scene data.")
      .Base<engine::Component>()
      .StaticFunction("Get", &FlyPointData::Get)
      .Doc("The component on the object, added when missing; nil for a nil object.", {"go"})
      .Field("AnimaSequence", &FlyPointData::AnimaSequence)
      .Doc("The animation names, as an array of strings.");
  // The rectangle is separate from the engine's colliders: changing its size or flags does not
  // alter which contacts the views report. Xmin and Ymin are computed at each read from the
  // current position, and the opposite edge is found by adding the extent: at x 5 with width 3,
  // the rectangle runs from 3.5 to 6.5.
  b.Class<PhysicsObject>("PhysicsObject")
      .About(
          "An axis-aligned rectangle on the ground plane (x and z), centred on its object, with flags for the game's "
          "own collision and path logic.")
      .Base<engine::Component>()
      .StaticFunction("Get", &PhysicsObject::Get)
      .Doc("The component on the object, added when missing; nil for a nil object.", {"go"})
      .Field("RectWidth", &PhysicsObject::RectWidth)
      .Doc("The rectangle's extent along x, in world units.")
      .Field("RectHeight", &PhysicsObject::RectHeight)
      .Doc("The rectangle's extent along z, in world units.")
      .Field("Static", &PhysicsObject::Static)
      .Doc("Whether the object never moves.")
      .Field("Obstacle", &PhysicsObject::Obstacle)
      .Doc("Whether the rectangle is an obstacle.")
      .Field("PathBlock", &PhysicsObject::PathBlock)
      .Doc("Whether the rectangle blocks paths.")
      .Property("Xmin", &PhysicsObject::Xmin)
      .Doc("The smallest x of the rectangle (the object's world x minus half the width).")
      .Property("Ymin", &PhysicsObject::Ymin)
      .Doc("The smallest z of the rectangle (the object's world z minus half the height).");
  // Bound without a component base because it has static functions only and is never attached to
  // an object. SetLayerInternal is left out of the binding: it expects a valid object and a layer
  // number already looked up, and SetLayerRecursive provides both.
  b.Class<GameObjCreater>("GameObjCreater")
      .About("Helpers to make scene objects from loaded templates and to set layers.")
      .StaticFunction("SetLayerRecursive", &GameObjCreater::SetLayerRecursive)
      .Doc(
          "Puts the object and everything below it on the layer named `layer`; an unknown name changes nothing and "
          "logs a warning.",
          {"go", "layer"})
      .StaticFunction("CreateGameObjWithParent",
                      [](const engine::AssetPtr& asset, engine::GameObject* trans) {
                        // The C++ function is overloaded for assets and live objects. The lambda's
                        // parameter type picks the asset version, so scripts cannot copy a live
                        // object tree through this call. An asset that is not a template gives a
                        // null pointer.
                        return GameObjCreater::CreateGameObjWithParent(asset, trans);
                      })
      .Doc(
          "Makes a copy of a loaded template asset under `parent`, keeping the template's local placement, and returns "
          "it; nil when the asset is no scene object.",
          {"asset", "parent"});
  // TransDistance includes height: from (0, 0, 0) to (3, 4, 0) it gives 5. LookAtNoZ ignores
  // height: from the origin to (3, 9, 3) it turns to a yaw of 45 degrees. It replaces the whole
  // rotation, so an earlier tilt is lost, and it does nothing when the target is straight above,
  // straight below or at the same place.
  b.Class<VectorUtils>("VectorUtils")
      .About("Distance and facing helpers for scene objects.")
      .StaticFunction("TransDistance", &VectorUtils::TransDistance)
      .Doc("The world distance between the two objects, or 0 when either is nil.", {"a", "b"})
      .StaticFunction("LookAtNoZ", &VectorUtils::LookAtNoZ)
      .Doc("Turns `from` about the vertical axis only, so that it faces `target`'s position.", {"from", "target"});
  // Has the same geometry as PhysicsObject but without the flags. For an area 20 wide and 12 high
  // centred on the world origin, Xmin is -10 and Ymin is -6, with the opposite edges at 10 and 6.
  // Moving the object moves the bounds with it, while its rotation and scale have no effect on
  // them.
  b.Class<PhysicsScene>("PhysicsScene")
      .About(
          "The bounds of the play area: an axis-aligned rectangle on the ground plane (x and z), centred on its "
          "object.")
      .Base<engine::Component>()
      .StaticFunction("Get", &PhysicsScene::Get)
      .Doc("The component on the object, added when missing; nil for a nil object.", {"go"})
      .Field("RectWidth", &PhysicsScene::RectWidth)
      .Doc("The area's extent along x, in world units.")
      .Field("RectHeight", &PhysicsScene::RectHeight)
      .Doc("The area's extent along z, in world units.")
      .Property("Xmin", &PhysicsScene::Xmin)
      .Doc("The smallest x of the area (the object's world x minus half the width).")
      .Property("Ymin", &PhysicsScene::Ymin)
      .Doc("The smallest z of the area (the object's world z minus half the height).");
}

}  // namespace emberlyn
