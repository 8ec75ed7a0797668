#pragma once
// Two template requests as a user types them and the AI answers to them, in
// the form the template maker reads, so the documentation pictures of the
// template workshop and library show AI-made templates without running an
// AI. Constant text; nothing else reads it.
#include <string_view>

namespace stillbrook::DemoTemplates {

extern const std::string_view emberRequest;
extern const std::string_view mintRequest;
// "Ember tilt": a line of prose, then the answer object in a json fence.
extern const std::string_view emberAnswer;
// "Mint stack": the answer object alone.
extern const std::string_view mintAnswer;

}  // namespace stillbrook::DemoTemplates
