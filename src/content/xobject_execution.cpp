// XObject invocations: every use is recorded per resource key with the
// contexts it came from; forms run with their own resources under the cycle
// guard, images record their colour space and pass their masks and
// alternates on.
#include "content/nested_execution.h"

#include "base/current_path.h"
#include "base/depth_guard.h"
#include "content/colour_selection.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tessora::content {

namespace {

// The images of one invocation. Masks shared along many paths (each image's
// /Mask and /SMask naming the next) are walked once: an image met again is
// recorded again but its masks and alternates are not walked twice, and an
// image met again on its own mask chain is a cycle.
struct ImageWalk {
    std::unordered_set<PdfObjectId> walked;
    CurrentPath<PdfObjectId> chain;
    size_t native_depth = 0;
    // The invocations that may nest: the reference depth the invoking
    // content leaves. A mask or alternate is one level deeper than the image
    // that names it, as it is one frame deeper on the native counter.
    size_t frames = 0;
};

using ImageFrame = CurrentPath<PdfObjectId>::Frame;

struct Invocation {
    const NestedContext& interpreter;
    const ExecutionFrame& frame;
    ExecutionState& state;
    ImageWalk walk;

    Result<void, PdfError> invoke(const pdf::Object& value, XObjectContext context, const std::string& location) {
        // Whether the invocation is an image, and so has a mask chain, is
        // known once it resolves: its key joins the chain then.
        ImageFrame level = walk.chain.enter(std::nullopt, walk.native_depth, walk.frames, DepthRule::refuse_at_limit);
        if (!level.entered()) return unexpected(interpreter.resolver.depth_error());
        ResourceKey key = interpreter.direct_keys.key(value);
        TESSORA_TRY(resolved, interpreter.resolver.resolve(value));
        if (!resolved) return {};
        interpreter.recorder.xobject(*resolved, std::move(key), context);
        const pdf::Dictionary* dictionary = resolved->as_dictionary();
        if (!dictionary) return {};
        TESSORA_TRY(subtype, interpreter.resolver.name(*dictionary, "Subtype"));
        if ((context == XObjectContext::Appearance && resolved->is_stream()) || (subtype && *subtype == "Form"))
            return run_form(value, *resolved, *dictionary, location);
        if (subtype && *subtype == "Image") return image(value, *dictionary, context, location, level);
        return {};
    }

    Result<void, PdfError> run_form(const pdf::Object& value, const pdf::Object& resolved,
                                    const pdf::Dictionary& dictionary, const std::string& location) {
        const std::optional<PdfObjectId> id = stored_reference(&value);
        // Counted before the cycle test: a form met again through a cycle is
        // a use although its content does not run again.
        TESSORA_TRY_VOID(interpreter.recorder.form(interpreter.place(location, id, frame.resources.real_content), id,
                                                  dictionary));
        // The cycle is answered again where the content starts, with the
        // depth; it is asked here too because a form met again on its own
        // path records its use and nothing else, and its /Resources and
        // /Group are read and recorded before its content starts.
        if (id && interpreter.running.contains(*id)) {
            interpreter.replays.note_cut(*id);
            return {};
        }

        const pdf::Dictionary* own_resources = nullptr;
        if (dictionary.find("Resources")) {
            TESSORA_TRY(resources, interpreter.resolver.dictionary(dictionary, "Resources"));
            own_resources = resources;
        }
        const ContentResources& invoking = frame.resources;
        const std::string group_location = location + "/Group";
        TESSORA_TRY_VOID(record_group_of(interpreter.colour,
                                         interpreter.place(group_location, std::nullopt, false), dictionary,
                                         own_resources, invoking.page_resources));
        if (!resolved.is_stream()) return {};

        const ContentResources resources{own_resources, invoking.page_resources, false, invoking.real_content,
                                         invoking.colour_ignored};
        return with_nested_state(state, [&](ExecutionState& form_state) {
            if (id) interpreter.form_path.push_back(*id);
            auto result = execute_nested_content(interpreter, frame, value, resources, form_state, location);
            if (id) interpreter.form_path.pop_back();
            return result;
        });
    }

    Result<void, PdfError> image(const pdf::Object& value, const pdf::Dictionary& dictionary, XObjectContext context,
                                 const std::string& location, ImageFrame& level) {
        const Resolver& resolver = interpreter.resolver;
        const ContentResources& resources = frame.resources;
        const std::optional<PdfObjectId> id = stored_reference(&value);
        TESSORA_TRY_VOID(interpreter.recorder.image(interpreter.place(location, id, resources.real_content),
                                                   state.marked_content, dictionary, context));
        if (context == XObjectContext::Do || context == XObjectContext::Alternate) {
            TESSORA_TRY(image_mask, resolver.boolean(dictionary, "ImageMask"));
            const pdf::Object* space = dictionary.find("ColorSpace");
            if (space && !(image_mask && *image_mask)) {
                const ColourSpaceScope scope{resources.resources, resources.page_resources,
                                             resources.resources_inherited, nullptr};
                TESSORA_TRY_VOID(select_colour_space(interpreter.colour, scope, *space, location));
            }
        }
        if (id) {
            if (level.hold(*id) == PathEntry::cycle) return unexpected(resolver.depth_error());
            if (!walk.walked.insert(*id).second) return {};
        }
        return masks_and_alternates(dictionary, location);
    }

    // Work shared along many paths is charged when the content that starts
    // it runs again.
    Result<void, PdfError> nested(const pdf::Object& value, XObjectContext context, const std::string& location) {
        if (frame.running_again) TESSORA_TRY_VOID(interpreter.resolver.charge());
        return invoke(value, context, location);
    }

    Result<void, PdfError> masks_and_alternates(const pdf::Dictionary& dictionary, const std::string& location) {
        if (const pdf::Object* mask = dictionary.find("Mask"))
            TESSORA_TRY_VOID(nested(*mask, XObjectContext::Mask, location + "/Mask"));
        if (const pdf::Object* soft_mask = dictionary.find("SMask"))
            TESSORA_TRY_VOID(nested(*soft_mask, XObjectContext::SoftMask, location + "/SMask"));
        if (!dictionary.find("Alternates")) return {};
        TESSORA_TRY(alternates, interpreter.resolver.array(dictionary, "Alternates"));
        if (!alternates) return {};
        for (size_t i = 0; i < alternates->size(); ++i) {
            TESSORA_TRY(element, interpreter.resolver.resolve((*alternates)[i]));
            if (!element || !element->is_dictionary()) continue;
            const pdf::Object* alternate = element->dictionary->find("Image");
            if (!alternate) continue;
            TESSORA_TRY_VOID(
                nested(*alternate, XObjectContext::Alternate, location + "/Alternate " + std::to_string(i)));
        }
        return {};
    }
};

}  // namespace

Result<void, PdfError> execute_xobject(const NestedContext& nested, const ExecutionFrame& frame, ExecutionState& state,
                                       const pdf::Object& entry, XObjectContext context, const std::string& location) {
    // The invocation starts at the invoking content's depth.
    const size_t limit = frame_limit(nested.resolver.limits().max_reference_depth, DepthRule::refuse_deeper_than_limit);
    Invocation invocation{nested, frame, state, {}};
    invocation.walk.frames = limit - std::min(limit, frame.depth);
    return invocation.invoke(entry, context, location);
}

}  // namespace tessora::content
