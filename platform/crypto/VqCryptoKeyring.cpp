#include "platform/crypto/VqCryptoKeyring.h"

#include <dlfcn.h>
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace vq::crypto {

namespace {

// Long enough for a keyring the bus starts on demand, short enough that a
// keyring that never answers does not stop the program for long.
constexpr std::chrono::seconds kCallLimit{4};

// libsecret and the GLib functions it needs, loaded at the first use: most
// runs never touch a digital ID's key. Every pointer is null when the
// library cannot be loaded.
struct SecretLibrary {
    decltype(&::secret_service_get_sync) serviceGet = nullptr;
    decltype(&::secret_collection_for_alias_sync) collectionForAlias = nullptr;
    decltype(&::secret_collection_get_locked) collectionLocked = nullptr;
    decltype(&::secret_service_search_sync) search = nullptr;
    decltype(&::secret_service_store_sync) store = nullptr;
    decltype(&::secret_service_clear_sync) clear = nullptr;
    decltype(&::secret_item_get_locked) itemLocked = nullptr;
    decltype(&::secret_item_get_secret) itemSecret = nullptr;
    decltype(&::secret_value_new) valueNew = nullptr;
    decltype(&::secret_value_get) valueGet = nullptr;
    decltype(&::secret_value_unref) valueUnref = nullptr;
    decltype(&::secret_attributes_build) attributes = nullptr;
    decltype(&::g_hash_table_unref) hashUnref = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_list_free) listFree = nullptr;
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::g_cancellable_new) cancellableNew = nullptr;
    decltype(&::g_cancellable_cancel) cancel = nullptr;
    bool loaded = false;

    template <class F>
    bool Get(void* lib, F& f, const char* name)
    {
        f = reinterpret_cast<F>(::dlsym(lib, name));
        return f != nullptr;
    }

    SecretLibrary()
    {
        // Never closed: the library registers types with GLib.
        void* lib = ::dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return;
        loaded = Get(lib, serviceGet, "secret_service_get_sync") &&
                 Get(lib, collectionForAlias, "secret_collection_for_alias_sync") &&
                 Get(lib, collectionLocked, "secret_collection_get_locked") &&
                 Get(lib, search, "secret_service_search_sync") && Get(lib, store, "secret_service_store_sync") &&
                 Get(lib, clear, "secret_service_clear_sync") && Get(lib, itemLocked, "secret_item_get_locked") &&
                 Get(lib, itemSecret, "secret_item_get_secret") && Get(lib, valueNew, "secret_value_new") &&
                 Get(lib, valueGet, "secret_value_get") && Get(lib, valueUnref, "secret_value_unref") &&
                 Get(lib, attributes, "secret_attributes_build") && Get(lib, hashUnref, "g_hash_table_unref") &&
                 Get(lib, objectUnref, "g_object_unref") && Get(lib, listFree, "g_list_free") &&
                 Get(lib, errorFree, "g_error_free") && Get(lib, cancellableNew, "g_cancellable_new") &&
                 Get(lib, cancel, "g_cancellable_cancel");
    }
};

const SecretLibrary& Secrets()
{
    static const SecretLibrary lib;
    return lib;
}

const SecretSchema& KeyringSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "org.veltopdf.DigitalIdSecret";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"store", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"certificate", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

// The bus on which the keyring failed in this run: it is not asked again,
// so a keyring that does not answer costs the wait once. (GLib keeps one
// connection to the session bus for the process, and libsecret one service
// on it: a run meets one bus.)
std::mutex gKeyringMutex;
std::string gFailedBus;

std::string SessionBus()
{
    const char* off = std::getenv("VELTOPDF_NO_KEYRING");
    if (off && *off)
        return {};
    // Only a bus the session names: GLib would otherwise start one
    // (autolaunch) or look for one in the runtime folder.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus ? std::string(bus) : std::string();
}

// One call to the keyring, cancelled when it takes longer than the limit.
class KeyringCall {
public:
    KeyringCall() : cancellable_(Secrets().cancellableNew())
    {
        watcher_ = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!done_cv_.wait_for(lock, kCallLimit, [this] { return done_; }))
                Secrets().cancel(cancellable_);
        });
    }
    ~KeyringCall()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        watcher_.join();
        Secrets().objectUnref(cancellable_);
    }
    KeyringCall(const KeyringCall&) = delete;
    KeyringCall& operator=(const KeyringCall&) = delete;

    GCancellable* Cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

// The keyring's service with its default collection unlocked, for one
// operation; null when there is none.
class KeyringSession {
public:
    KeyringSession()
    {
        bus_ = SessionBus();
        if (bus_.empty() || !Secrets().loaded)
            return;
        {
            std::lock_guard<std::mutex> lock(gKeyringMutex);
            if (gFailedBus == bus_)
                return;
        }
        call_ = std::make_unique<KeyringCall>();
        GError* error = nullptr;
        service_ = Secrets().serviceGet(SECRET_SERVICE_OPEN_SESSION, call_->Cancellable(), &error);
        if (!service_) {
            Failed(error);
            return;
        }
        SecretCollection* collection = Secrets().collectionForAlias(service_, SECRET_COLLECTION_DEFAULT,
                                                                SECRET_COLLECTION_NONE, call_->Cancellable(), &error);
        if (error) {
            Failed(error);
            Close();
            return;
        }
        // No default collection, or a locked one: making or unlocking it
        // would ask the person, and a key is never the reason for a question
        // of the keyring.
        const bool usable = collection && !Secrets().collectionLocked(collection);
        if (collection)
            Secrets().objectUnref(collection);
        if (!usable)
            Close();
    }
    ~KeyringSession() { Close(); }
    KeyringSession(const KeyringSession&) = delete;
    KeyringSession& operator=(const KeyringSession&) = delete;

    SecretService* Service() const { return service_; }
    GCancellable* Cancellable() const { return call_ ? call_->Cancellable() : nullptr; }

    // A failed call: the keyring is not asked again on this bus this run.
    void Failed(GError* error)
    {
        if (error)
            Secrets().errorFree(error);
        std::lock_guard<std::mutex> lock(gKeyringMutex);
        gFailedBus = bus_;
    }

private:
    void Close()
    {
        if (service_)
            Secrets().objectUnref(service_);
        service_ = nullptr;
    }

    std::string bus_;
    std::unique_ptr<KeyringCall> call_;
    SecretService* service_ = nullptr;
};

// The attributes of the certificate's item; the caller gives them back with
// hashUnref.
GHashTable* KeyringAttributes(const std::string& store, const Certificate& cert)
{
    const std::string fingerprint = cert.Fingerprint();
    return Secrets().attributes(&KeyringSchema(), "store", store.c_str(), "certificate", fingerprint.c_str(), nullptr);
}

}  // namespace

bool KeepSecretInKeyring(const std::string& store, const Certificate& cert, const std::string& secret)
{
    if (cert.IsNull())
        return false;
    KeyringSession session;
    if (!session.Service())
        return false;
    GHashTable* attributes = KeyringAttributes(store, cert);
    SecretValue* value = Secrets().valueNew(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    const std::string label = "VeltoPDF digital ID: " + cert.DisplayName();
    GError* error = nullptr;
    // An item with the same attributes in the collection is replaced.
    const bool kept = Secrets().store(session.Service(), &KeyringSchema(), attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                  value, session.Cancellable(), &error);
    Secrets().valueUnref(value);
    Secrets().hashUnref(attributes);
    if (!kept)
        session.Failed(error);
    return kept;
}

std::optional<std::string> SecretFromKeyring(const std::string& store, const Certificate& cert)
{
    if (cert.IsNull())
        return std::nullopt;
    KeyringSession session;
    if (!session.Service())
        return std::nullopt;
    GHashTable* attributes = KeyringAttributes(store, cert);
    GError* error = nullptr;
    // Locked items come back without their secrets: they are never unlocked
    // here.
    GList* items = Secrets().search(session.Service(), &KeyringSchema(), attributes,
                                static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                session.Cancellable(), &error);
    Secrets().hashUnref(attributes);
    if (error) {
        session.Failed(error);
        return std::nullopt;
    }
    std::optional<std::string> found;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (!found && !Secrets().itemLocked(item)) {
            if (SecretValue* value = Secrets().itemSecret(item)) {
                gsize length = 0;
                const gchar* bytes = Secrets().valueGet(value, &length);
                found = std::string(bytes ? bytes : "", bytes ? length : 0);
                Secrets().valueUnref(value);
            }
        }
        Secrets().objectUnref(item);
    }
    Secrets().listFree(items);
    return found;
}

bool ForgetSecretInKeyring(const std::string& store, const Certificate& cert)
{
    if (cert.IsNull())
        return true;
    KeyringSession session;
    if (!session.Service())
        return true;
    GHashTable* attributes = KeyringAttributes(store, cert);
    GError* error = nullptr;
    // False with no error when there was nothing to remove.
    Secrets().clear(session.Service(), &KeyringSchema(), attributes, session.Cancellable(), &error);
    Secrets().hashUnref(attributes);
    if (error) {
        session.Failed(error);
        return false;
    }
    return true;
}

}  // namespace vq::crypto
