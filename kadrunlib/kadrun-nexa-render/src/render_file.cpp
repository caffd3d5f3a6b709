#include "kadrun/nexa_render/render_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include "animation_plot.hpp"
#include "animation_view.hpp"
#include "model_picture.hpp"
#include "model_view.hpp"
#include "png_output.hpp"
#include "kadrun/nexa_check.hpp"
#include "kadrun/temporary_file.hpp"
#include "whole_file.hpp"

namespace kadrun::nexa_render {
namespace {

std::string file_name_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string output_path(const std::string& input, const OutputChoice& choice, std::string_view extension) {
    if (choice.output_folder.empty() && !choice.output_file.empty()) return choice.output_file;
    std::string name = choice.output_folder.empty() ? input : choice.output_folder + "/" + file_name_of(input);
    const std::string_view suffix = ".nexa";
    if (name.size() > suffix.size() && std::string_view(name).ends_with(suffix) &&
        name[name.size() - suffix.size() - 1] != '/')
        name.resize(name.size() - suffix.size());
    return name + std::string(extension);
}

// Every byte to `fd`; false with errno set when a write fails or writes nothing.
bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes the picture of `input` to `path`, unless that is the input itself: a mistyped
// -o must not replace the scene with its picture. A picture goes into a temporary file
// beside `path` that is renamed over it once complete, so that an older picture stays
// whole until then and a failure or an interrupt leaves no cut-short file; something
// other than a regular file named by -o (a terminal, a pipe, /dev/null) is written to
// as it is.
kadrun::Result<void> write_whole_file(const std::string& input, const std::string& path,
                                      std::span<const std::uint8_t> bytes) {
    const auto failed = [&path](const std::string& why) {
        return kadrun::make_error(kadrun::ErrorKind::Io, path + ": cannot write: " + why);
    };
    struct stat source {}, target {};
    const bool target_exists = ::stat(path.c_str(), &target) == 0;
    if (target_exists && ::stat(input.c_str(), &source) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino)
        return failed("it is the file being drawn");
    if (target_exists && !S_ISREG(target.st_mode)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return failed(std::strerror(errno));
        const bool whole = write_all(fd, bytes);
        const int write_errno = errno;
        if (::close(fd) != 0 && whole) return failed(std::strerror(errno));
        if (!whole) return failed(std::strerror(write_errno));
        return kadrun::success();
    }
    auto created = kadrun::create_temporary_beside(path);
    if (!created) return failed(created.error().message);
    kadrun::TemporaryFile temporary = std::move(created).value();
    const bool whole = write_all(temporary.descriptor(), bytes);
    const int write_errno = errno;
    const bool closed = ::close(temporary.descriptor()) == 0;
    const int close_errno = errno;
    if (!whole || !closed) {
        temporary.remove();
        return failed(std::strerror(!whole ? write_errno : close_errno));
    }
    if (auto renamed = temporary.rename_over(path); !renamed) return failed(renamed.error().message);
    return kadrun::success();
}

// The first model or animation under the file's roots.
std::optional<PlacedNode> scene_of(const kadrun::nexa_check::NexaFileView& file) {
    for (std::size_t r = 0; r < file.roots.size(); ++r) {
        const PlacedNode root{&file.roots[r], r == 0 ? "root" : "root[" + std::to_string(r) + "]"};
        for (const auto& child : root.node->children) {
            const std::string identifier = child.identifier_text();
            if (identifier == "modl" || identifier == "anim") return children_named(root, identifier).front();
        }
    }
    return std::nullopt;
}

kadrun::Result<std::string> render_model(const std::string& input, const PlacedNode& modl, const OutputChoice& choice,
                                         int size) {
    KADRUN_TRY_ASSIGN(const ModelView model, read_model_view(input, modl));
    const auto view = model_view_for(model, size);
    if (!view) return fault(input, modl.node->offset, modl.path, "the model has neither triangles nor bones to draw");
    KADRUN_TRY_ASSIGN(const auto png, encode_png(draw_model(model, *view, size)));
    const std::string path = output_path(input, choice, ".png");
    KADRUN_TRY(write_whole_file(input, path, png));
    return path;
}

kadrun::Result<std::string> render_animation(const std::string& input, const PlacedNode& anim,
                                             const OutputChoice& choice) {
    KADRUN_TRY_ASSIGN(const AnimationView animation, read_animation_view(input, anim));
    const std::string svg = plot_animation(animation, file_name_of(input));
    const std::string path = output_path(input, choice, ".svg");
    KADRUN_TRY(write_whole_file(
        input, path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size())));
    return path;
}

kadrun::Result<std::string> render_whole_file(const std::string& input, const OutputChoice& choice, int size) {
    KADRUN_TRY_ASSIGN(const auto bytes, read_whole_file(input));
    KADRUN_TRY_ASSIGN(const auto file, kadrun::nexa_check::parse_nexa(bytes, input));
    const auto scene = scene_of(file);
    if (!scene)
        return fault(input, file.roots.empty() ? 8 : file.roots.front().offset, file.roots.empty() ? "" : "root",
                     "the file holds neither a model (\"modl\") nor an animation (\"anim\") to draw");
    if (scene->node->identifier_text() == "modl") return render_model(input, *scene, choice, size);
    return render_animation(input, *scene, choice);
}

}  // namespace

kadrun::Result<std::string> render_file(const std::string& input, const OutputChoice& choice, int size) {
    // The file is read whole and a large model's corners are placed in an array of their
    // own, both in proportion to the file: a file too large for the memory there is is
    // one that cannot be drawn, not a reason to end the program.
    try {
        return render_whole_file(input, choice, size);
    } catch (const std::bad_alloc&) {
        return kadrun::make_error(kadrun::ErrorKind::OutOfMemory, input + ": not enough memory to draw it");
    }
}

}  // namespace kadrun::nexa_render
