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
  c.Function("OnDestroy", [](T& v) { v.OnDestroy(); });
}

void RegisterPhysicsTypes(lua::Binder& b) {
  b.Class<engine::Collider>("Collider")
      .Base<engine::Component>()
      .Field("isTrigger", &engine::Collider::isTrigger)
      .Property("attachedRigidbody", &engine::Collider::attachedRigidbody);
  b.Class<engine::Rigidbody>("Rigidbody")
      .Base<engine::Component>()
      .Field("mass", &engine::Rigidbody::mass)
      .Field("velocity", &engine::Rigidbody::velocity);
  b.Class<engine::Collision>("Collision")
      .Property("collider", [](engine::Collision& c) { return c.collider.get(); })
      .Property("gameObject", [](engine::Collision& c) { return c.gameObject.get(); })
      .Property("rigidbody", [](engine::Collision& c) { return c.rigidbody.get(); })
      .Field("relativeVelocity", &engine::Collision::relativeVelocity)
      .Property("contactCount", [](engine::Collision& c) { return static_cast<int>(c.contacts.size()); });
}

}  // namespace

void RegisterViewsBindings(lua::Binder& b) {
  RegisterPhysicsTypes(b);
  AnimaEventView::RegisterMessages();
  RegisterViewTemplateComponents();
  {
    using V = SceneDelegateView;
    auto c = b.Class<V>("SceneDelegateView");
    c.Base<engine::Component>().StaticFunction("Get", &V::Get);
    DestroyStep(c);
    uibind::CallbackField(c, "OnCreateAction", &V::OnCreateAction);
    uibind::CallbackField(c, "OnStartAction", &V::OnStartAction);
    uibind::CallbackField(c, "OnEnableAction", &V::OnEnableAction);
    uibind::CallbackField(c, "OnDisableAction", &V::OnDisableAction);
    uibind::CallbackField(c, "OnDestroyAction", &V::OnDestroyAction);
  }
  {
    using V = SceneColliderView;
    auto c = b.Class<V>("SceneColliderView");
    c.Base<engine::Component>().StaticFunction("Get", &V::Get);
    DestroyStep(c);
    uibind::CallbackField(c, "OnEnterAction", &V::OnEnterAction);
    uibind::CallbackField(c, "OnExitAction", &V::OnExitAction);
  }
  {
    using V = SceneColliderStayView;
    auto c = b.Class<V>("SceneColliderStayView");
    c.Base<engine::Component>().StaticFunction("Get", &V::Get);
    DestroyStep(c);
    uibind::CallbackField(c, "OnStayAction", &V::OnStayAction);
  }
  {
    using V = SceneTriggerView;
    auto c = b.Class<V>("SceneTriggerView");
    c.Base<engine::Component>().StaticFunction("Get", &V::Get);
    DestroyStep(c);
    uibind::CallbackField(c, "OnEnterAction", &V::OnEnterAction);
    uibind::CallbackField(c, "OnExitAction", &V::OnExitAction);
  }
  {
    using V = SceneTriggerStayView;
    auto c = b.Class<V>("SceneTriggerStayView");
    c.Base<engine::Component>().StaticFunction("Get", &V::Get);
    DestroyStep(c);
    uibind::CallbackField(c, "OnStayAction", &V::OnStayAction);
  }
  {
    using V = AnimaEventView;
    auto c = b.Class<V>("AnimaEventView");
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Function("OnAnimaStart", &V::OnAnimaStart)
        .Function("OnAnimaTrigger", &V::OnAnimaTrigger)
        .Function("OnAnimaEnd", &V::OnAnimaEnd)
        .Function("OnEnterAnima", &V::OnEnterAnima)
        .Function("OnExitAnima", &V::OnExitAnima);
    DestroyStep(c);
    uibind::CallbackField(c, "OnAnimaStartAction", &V::OnAnimaStartAction);
    uibind::CallbackField(c, "OnAnimaEndAction", &V::OnAnimaEndAction);
    uibind::CallbackField(c, "OnEnterAnimaAction", &V::OnEnterAnimaAction);
    uibind::CallbackField(c, "OnExitAnimaAction", &V::OnExitAnimaAction);
    uibind::CallbackField(c, "OnAnimaTriggerAction", &V::OnAnimaTriggerAction);
  }
  {
    using V = PhoneShake;
    auto c = b.Class<V>("PhoneShake");
    c.Base<engine::Component>()
        .StaticFunction("Get", &V::Get)
        .Function("StartListenShake", &V::StartListenShake)
        .Function("StopListenShake", &V::StopListenShake)
        .Property("listening", &V::listening);
    DestroyStep(c);
    uibind::CallbackField(c, "OnShaked", &V::OnShaked);
    uibind::CallbackField(c, "OnShakeVec", &V::OnShakeVec);
  }
  b.Class<ParamSet>("ParamSet")
      .Base<engine::Component>()
      .StaticFunction("Get", static_cast<ParamSet* (*)(engine::GameObject*)>(&ParamSet::Get))
      .Field("Keys", &ParamSet::Keys)
      .Field("Values", &ParamSet::Values)
      .Function("Add", &ParamSet::Add)
      .Function("ContainKey", &ParamSet::ContainKey)
      .Function("GetValue", [](ParamSet& p, const std::string& key) { return p.Get(key); });
  b.Class<CustomTag>("CustomTag").Base<engine::Component>().StaticFunction("Get", &CustomTag::Get).Field("Tag", &CustomTag::Tag);
  b.Class<FlyPointData>("FlyPointData")
      .Base<engine::Component>()
      .StaticFunction("Get", &FlyPointData::Get)
      .Field("AnimaSequence", &FlyPointData::AnimaSequence);
  b.Class<PhysicsObject>("PhysicsObject")
      .Base<engine::Component>()
      .StaticFunction("Get", &PhysicsObject::Get)
      .Field("RectWidth", &PhysicsObject::RectWidth)
      .Field("RectHeight", &PhysicsObject::RectHeight)
      .Field("Static", &PhysicsObject::Static)
      .Field("Obstacle", &PhysicsObject::Obstacle)
      .Field("PathBlock", &PhysicsObject::PathBlock)
      .Property("Xmin", &PhysicsObject::Xmin)
      .Property("Ymin", &PhysicsObject::Ymin);
  b.Class<GameObjCreater>("GameObjCreater")
      .StaticFunction("SetLayerRecursive", &GameObjCreater::SetLayerRecursive)
      .StaticFunction("CreateGameObjWithParent", [](const engine::AssetPtr& asset, engine::GameObject* trans) {
        return GameObjCreater::CreateGameObjWithParent(asset, trans);
      });
  b.Class<VectorUtils>("VectorUtils")
      .StaticFunction("TransDistance", &VectorUtils::TransDistance)
      .StaticFunction("LookAtNoZ", &VectorUtils::LookAtNoZ);
  b.Class<PhysicsScene>("PhysicsScene")
      .Base<engine::Component>()
      .StaticFunction("Get", &PhysicsScene::Get)
      .Field("RectWidth", &PhysicsScene::RectWidth)
      .Field("RectHeight", &PhysicsScene::RectHeight)
      .Property("Xmin", &PhysicsScene::Xmin)
      .Property("Ymin", &PhysicsScene::Ymin);
}

}  // namespace emberlyn
