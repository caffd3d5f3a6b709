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

// Writes the picture of `input` to `path`, unless that is the input itself: a mistyped
// -o must not replace the scene with its picture.
kadrun::Result<void> write_whole_file(const std::string& input, const std::string& path,
                                      std::span<const std::uint8_t> bytes) {
    const auto failed = [&path](int error_number) {
        return kadrun::make_error(kadrun::ErrorKind::Io, path + ": cannot write: " + std::strerror(error_number));
    };
    struct stat source {}, target {};
    if (::stat(input.c_str(), &source) == 0 && ::stat(path.c_str(), &target) == 0 && source.st_dev == target.st_dev &&
        source.st_ino == target.st_ino)
        return kadrun::make_error(kadrun::ErrorKind::Io, path + ": cannot write: it is the file being drawn");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return failed(errno);
    // A picture cut short (a full disk, a file-size limit) is removed rather than left
    // looking like a finished one; only a regular file, never a device named by -o.
    struct stat written_to {};
    const bool regular = ::fstat(fd, &written_to) == 0 && S_ISREG(written_to.st_mode);
    const auto abandon = [&](int error_number) {
        if (regular) ::unlink(path.c_str());
        return failed(error_number);
    };
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            const int error_number = written < 0 ? errno : EIO;
            ::close(fd);
            return abandon(error_number);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (::close(fd) != 0) return abandon(errno);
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
