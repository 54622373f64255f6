#include "uEngine.h"

#include <Qt>

#include <filesystem>
#include <system_error>

namespace lumivane::engine {

std::string ProfileRegistry::Key(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(fs::path(folder), ec), ec);
    if (ec)
        p = fs::absolute(fs::path(folder)).lexically_normal();
    std::string key = p.string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

std::shared_ptr<IEngineProfile> ProfileRegistry::Open(
    const std::string& folder, const std::function<std::shared_ptr<IEngineProfile>(const std::string&)>& make)
{
    const std::string key = Key(folder);
    auto it = profiles_.find(key);
    if (it != profiles_.end()) {
        if (auto live = it->second.lock())
            return live;
        profiles_.erase(it);
    }
    std::shared_ptr<IEngineProfile> made = make(key);
    if (made)
        profiles_[key] = made;
    return made;
}

int ZoomKeyDirection(int qtKey, unsigned modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return 0;
    switch (qtKey) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        return 1;
    case Qt::Key_Minus:
        return -1;
    default:
        return 0;
    }
}

} // namespace lumivane::engine
