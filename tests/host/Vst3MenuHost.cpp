// A small VST3 host with a component handler of its own that offers the
// plug-in a context menu for a parameter through IComponentHandler3, as DAWs
// do (JUCE's own hosting answers with an empty menu). It loads the built VST3
// bundle, opens its editor in a window on the X display and then runs the
// message loop for the given number of seconds, while a script clicks and
// types into the editor (vst3_context_menu_test.sh).
//
// What the plug-in asks of the host goes to standard output, one line each:
//   ready <x> <y>            the editor's top left corner on the screen
//   menu <parameter title>   IComponentHandler3::createContextMenu
//   execute <tag>            one of the host's items chosen (IContextMenuTarget)
//   begin|end <title>        beginEdit / endEdit
//   perform <title> <value>  performEdit, the normalised value with 4 decimals
//
//   host_vst3_menu_host <bundle.vst3> <seconds>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstcontextmenu.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <dlfcn.h>

#include <cstdio>
#include <iostream>
#include <list>
#include <map>
#include <vector>

namespace
{
using namespace Steinberg;

// The objects below live as long as the program: their reference counts
// are not what frees them.
#define TIDEWELL_HOST_OBJECT_REFS                     \
    uint32 PLUGIN_API addRef() override { return 1; } \
    uint32 PLUGIN_API release() override { return 1; }

// Reads up to the terminating zero. The cast only bridges the SDK's and JUCE's names for a 16-bit
// UTF-16 unit.
juce::String fromVst (const Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// std::endl flushes each line, so a script reading through a pipe or a file sees it at once and
// not when the buffer fills.
void line (const juce::String& text)
{
    std::cout << text << std::endl;
}

// The host's items for one parameter, as a DAW fills them.
class HostMenu : public Vst::IContextMenu
{
public:
    void add (const juce::String& name, int32 tag, Vst::IContextMenuTarget* target)
    {
        // Zeroed first, because the copy below writes no terminator. At most 127 of the name's 128
        // units are filled, so a zero always remains: "MIDI Learn" fills units 0 to 9 and unit 10
        // ends it.
        Item item {};
        const auto utf16 = name.toUTF16();
        for (int i = 0; i < 127 && utf16[i] != 0; ++i)
            item.name[i] = (Vst::TChar) utf16[i];
        item.tag = tag;
        addItem (item, target);
    }

    int32 PLUGIN_API getItemCount() override { return (int32) items.size(); }
    // An index outside the list is refused before anything is written. The target is optional: a
    // caller that wants only the item may pass null.
    tresult PLUGIN_API getItem (int32 index, Item& item, Vst::IContextMenuTarget** target) override
    {
        if (index < 0 || (size_t) index >= items.size())
            return kInvalidArgument;
        item = items[(size_t) index].first;
        if (target != nullptr)
            *target = items[(size_t) index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addItem (const Item& item, Vst::IContextMenuTarget* target) override
    {
        // The target is kept as a bare pointer, with no reference taken. The host's own items pass
        // the Handler, whose counts do nothing.
        items.emplace_back (item, target);
        return kResultOk;
    }
    tresult PLUGIN_API removeItem (const Item&, Vst::IContextMenuTarget*) override { return kNotImplemented; }
    // The plug-in draws the menu itself; the host's own popup is not asked for.
    tresult PLUGIN_API popup (UCoord, UCoord) override { return kNotImplemented; }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        // The macro takes a reference and returns when the ID matches, so the lines after the list
        // are reached only for an interface this object does not have.
        QUERY_INTERFACE (wanted, obj, FUnknown::iid, Vst::IContextMenu)
        QUERY_INTERFACE (wanted, obj, Vst::IContextMenu::iid, Vst::IContextMenu)
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++refs; }
    uint32 PLUGIN_API release() override
    {
        // The count is copied because the member is gone once the object has deleted itself.
        const auto left = --refs;
        if (left == 0)
            delete this;
        return (uint32) left;
    }

private:
    // Private, so that only release can delete a menu and none can be made on the stack.
    virtual ~HostMenu() = default;
    // Starts at one: the reference that createContextMenu gives to its caller.
    int refs = 1;
    std::vector<std::pair<Item, Vst::IContextMenuTarget*>> items;
};

// The host's side of every parameter edit and menu request. It is also the target of the host's
// own menu items, so a choice made in the plug-in's menu comes back here as executeMenuItem.
class Handler : public Vst::IComponentHandler,
                public Vst::IComponentHandler3,
                public Vst::IContextMenuTarget
{
public:
    // Filled by run before the handler is installed, so that the first edit already has its title.
    // An ID that is not in the map prints as an empty title.
    std::map<Vst::ParamID, juce::String> titles;

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override { return edit ("begin", id); }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override { return edit ("end", id); }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        line ("perform " + titles[id] + " " + juce::String (value, 4));
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent (int32) override { return kResultOk; }

    // A null ID means the menu is for no parameter and prints "menu none". The caller owns the
    // returned menu's one reference. Choosing "MIDI Learn" later calls executeMenuItem with 1002,
    // which prints "execute 1002".
    Vst::IContextMenu* PLUGIN_API createContextMenu (IPlugView*, const Vst::ParamID* id) override
    {
        line ("menu " + (id != nullptr ? titles[*id] : juce::String ("none")));
        auto* menu = new HostMenu();
        menu->add ("Show Automation Lane", 1001, this);
        menu->add ("MIDI Learn", 1002, this);
        return menu;
    }

    tresult PLUGIN_API executeMenuItem (int32 tag) override
    {
        line ("execute " + juce::String (tag));
        return kResultOk;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        // FUnknown is a base of all three interfaces, so the macro is told which one to go
        // through; a direct cast would be ambiguous.
        QUERY_INTERFACE (wanted, obj, FUnknown::iid, Vst::IComponentHandler)
        QUERY_INTERFACE (wanted, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
        QUERY_INTERFACE (wanted, obj, Vst::IComponentHandler3::iid, Vst::IComponentHandler3)
        QUERY_INTERFACE (wanted, obj, Vst::IContextMenuTarget::iid, Vst::IContextMenuTarget)
        *obj = nullptr;
        return kNoInterface;
    }
    TIDEWELL_HOST_OBJECT_REFS

private:
    tresult edit (const char* what, Vst::ParamID id)
    {
        line (juce::String (what) + " " + titles[id]);
        return kResultOk;
    }
};

// The frame the editor lives in, with the run loop Linux plug-ins need for
// their X events and timers: JUCE's message loop, as JUCE's own hosting does it.
class Frame : public IPlugFrame,
              public Linux::IRunLoop
{
public:
    // Set by run to resize the host window; it stays empty until that window exists.
    std::function<void (int, int)> onResize;

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* size) override
    {
        if (size == nullptr)
            return kInvalidArgument;
        // The window takes the new size first, then the view is told through onSize, which
        // completes the resize the plug-in asked for.
        if (onResize != nullptr)
            onResize (size->getWidth(), size->getHeight());
        return view != nullptr ? view->onSize (size) : kResultOk;
    }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override
    {
        if (handler == nullptr)
            return kInvalidArgument;
        // Several handlers may share a descriptor, but JUCE is given one callback for it, when the
        // first handler arrives. The callback looks the list up on each call, so handlers added
        // later are reached too.
        auto& list = handlers[fd];
        if (list.empty())
            juce::LinuxEventLoop::registerFdCallback (fd, [this] (int descriptor) {
                for (auto* h : handlers[descriptor])
                    h->onFDIsSet (descriptor);
            });
        list.push_back (handler);
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override
    {
        // The handler may be listed under several descriptors, so all are searched. JUCE stops
        // watching a descriptor only when its last handler has gone; erase then returns the next
        // entry, as the old iterator is no longer valid.
        for (auto it = handlers.begin(); it != handlers.end();)
        {
            auto& list = it->second;
            list.erase (std::remove (list.begin(), list.end(), handler), list.end());
            if (list.empty())
            {
                juce::LinuxEventLoop::unregisterFdCallback (it->first);
                it = handlers.erase (it);
            }
            else
                ++it;
        }
        return kResultTrue;
    }

    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval ms) override
    {
        // An interval of zero is refused along with a missing handler.
        if (handler == nullptr || ms == 0)
            return kInvalidArgument;
        timers.emplace_back (handler, (int) ms);
        return kResultTrue;
    }
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override
    {
        // Drops all timers of this handler, whatever their intervals; destroying a TimerCaller
        // stops it.
        timers.remove_if ([handler] (const TimerCaller& t) { return t.handler == handler; });
        return kResultTrue;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        QUERY_INTERFACE (wanted, obj, FUnknown::iid, IPlugFrame)
        QUERY_INTERFACE (wanted, obj, IPlugFrame::iid, IPlugFrame)
        QUERY_INTERFACE (wanted, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
        *obj = nullptr;
        return kNoInterface;
    }
    TIDEWELL_HOST_OBJECT_REFS

private:
    // Turns a JUCE timer into calls of the plug-in's handler on the message thread. It runs
    // exactly as long as the object exists.
    struct TimerCaller : private juce::Timer
    {
        TimerCaller (Linux::ITimerHandler* h, int interval) : handler (h) { startTimer (interval); }
        ~TimerCaller() override { stopTimer(); }
        void timerCallback() override { handler->onTimer(); }
        Linux::ITimerHandler* handler;
    };

    std::map<int, std::vector<Linux::IEventHandler*>> handlers;
    // A list, because its elements never move: JUCE knows a running timer by its address.
    std::list<TimerCaller> timers;
};

#undef TIDEWELL_HOST_OBJECT_REFS

// The plug-in's module: its shared library inside the bundle, in the folder
// of the machine it was built for (x86_64-linux, aarch64-linux).
void* openModule (const juce::File& bundle)
{
    // For Name.vst3 built on x86_64 this leads to Contents/x86_64-linux/Name.so. Exactly one
    // machine folder is accepted, so there is never a choice between builds.
    const auto folders = bundle.getChildFile ("Contents").findChildFiles (juce::File::findDirectories, false, "*-linux");
    if (folders.size() != 1)
    {
        std::cerr << "no single <machine>-linux folder in " << bundle.getFullPathName() << "\n";
        return nullptr;
    }
    const auto library = folders[0].getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOW makes unresolved symbols fail here, with a message, and not in the middle of a run.
    // RTLD_LOCAL keeps the plug-in's symbols from serving libraries loaded later.
    auto* handle = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        std::cerr << "cannot load " << library.getFullPathName() << ": " << dlerror() << "\n";
        return nullptr;
    }
    using Entry = bool (*) (void*);
    // The VST3 module must be entered with its library handle before its factory is asked for; a
    // missing entry point counts as a failure.
    if (auto* entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry")); entry == nullptr || ! entry (handle))
    {
        std::cerr << "ModuleEntry failed\n";
        return nullptr;
    }
    return handle;
}

template <typename Interface>
Interface* queried (FUnknown* object)
{
    // A non-null result carries a reference that the caller has to release; null stands for a
    // missing object or an unsupported interface.
    Interface* result = nullptr;
    if (object == nullptr || object->queryInterface (Interface::iid, reinterpret_cast<void**> (&result)) != kResultOk)
        return nullptr;
    return result;
}

// Goes through the host's life cycle in order: module, factory, component, controller, connection,
// handler, view, message loop, and then the teardown. Returns 1 with a message on standard error
// when a step fails.
int run (const juce::File& bundle, int seconds)
{
    auto* module = openModule (bundle);
    if (module == nullptr)
        return 1;
    using GetFactory = IPluginFactory* (*) ();
    auto* getFactory = reinterpret_cast<GetFactory> (dlsym (module, "GetPluginFactory"));
    IPluginFactory* factory = getFactory != nullptr ? getFactory() : nullptr;
    if (factory == nullptr)
    {
        std::cerr << "no plug-in factory\n";
        return 1;
    }

    Vst::IComponent* component = nullptr;
    // Takes the first audio effect class that yields a component; classes of other categories,
    // such as the controller's, are passed over.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info {};
        if (factory->getClassInfo (i, &info) == kResultOk && juce::String (info.category) == kVstAudioEffectClass)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    if (component == nullptr)
    {
        std::cerr << "no audio effect class\n";
        return 1;
    }

    Vst::HostApplication hostApplication;
    component->initialize (&hostApplication);
    TUID controllerId {};
    Vst::IEditController* controller = nullptr;
    // The component names its controller's class, and the same factory creates it as a second
    // object.
    if (component->getControllerClassId (controllerId) == kResultOk)
        factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller));
    if (controller == nullptr)
    {
        std::cerr << "no edit controller\n";
        return 1;
    }
    controller->initialize (&hostApplication);

    // Connected directly, as hosts that keep both in one process do.
    auto* componentPoint = queried<Vst::IConnectionPoint> (component);
    auto* controllerPoint = queried<Vst::IConnectionPoint> (controller);
    if (componentPoint == nullptr || controllerPoint == nullptr)
    {
        std::cerr << "no connection points\n";
        return 1;
    }
    // Both directions are needed, as each side learns only of the peer passed to it.
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    Handler handler;
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) == kResultOk)
            handler.titles[info.id] = fromVst (info.title);
    }
    controller->setComponentHandler (&handler);

    auto* view = controller->createView (Vst::ViewType::kEditor);
    if (view == nullptr || view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID) != kResultTrue)
    {
        std::cerr << "no X11 editor view\n";
        return 1;
    }

    Frame frame;
    // Set before attached, so that the plug-in can already query the frame for IRunLoop when it
    // opens its X connection.
    view->setFrame (&frame);
    ViewRect size {};
    view->getSize (&size);

    juce::Component window;
    // Takes keyboard focus, so that typed keys reach the editor. The embedded window may not
    // resize the component by itself; sizes come through onResize.
    juce::XEmbedComponent embedded (true, false);
    window.addAndMakeVisible (embedded);
    window.setBounds (40, 40, size.getWidth(), size.getHeight());
    embedded.setBounds (window.getLocalBounds());
    frame.onResize = [&window, &embedded] (int w, int h) {
        window.setSize (w, h);
        embedded.setBounds (window.getLocalBounds());
    };
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    // Gives the X server time to create and show the window before its ID is handed to the
    // plug-in.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    if (view->attached (reinterpret_cast<void*> ((juce::pointer_sized_int) embedded.getHostWindowID()), kPlatformTypeX11EmbedWindowID) != kResultOk)
    {
        std::cerr << "the view did not attach\n";
        return 1;
    }
    // Lets the editor embed itself and draw before "ready" tells the script to start. The position
    // is then read back, since a window manager may have moved the window from 40, 40.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
    const auto corner = embedded.getScreenPosition();
    line ("ready " + juce::String (corner.x) + " " + juce::String (corner.y));

    // The script's clicks and keys are handled in here, and so are the plug-in's descriptors and
    // timers; the handler's lines are printed meanwhile.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (seconds * 1000);

    // The frame stays set during removed, so that the view can still unregister from the run loop.
    // It is cleared before the view's release, as frame and window are locals of this function.
    view->removed();
    embedded.removeClient();
    view->setFrame (nullptr);
    view->release();
    controller->setComponentHandler (nullptr);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    // These pay back the references taken by queried; terminate then pairs with initialize, before
    // the last references go.
    componentPoint->release();
    controllerPoint->release();
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
    factory->release();
    using Exit = bool (*)();
    // Comes after the plug-in's objects are released, as their code must not run once the module
    // has exited. A module without this function is accepted.
    if (auto* exitModule = reinterpret_cast<Exit> (dlsym (module, "ModuleExit")))
        exitModule();
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: host_vst3_menu_host <bundle.vst3> <seconds>\n";
        return 2;
    }
    // JUCE's message manager has to exist for all of run, which creates windows and timers and
    // runs the loop.
    const juce::ScopedJuceInitialiser_GUI gui;
    // Text that is not a number gives 0 from atoi and so runs for 1 second, as do 0 and negative
    // values.
    return run (juce::File (argv[1]), juce::jmax (1, atoi (argv[2])));
}
