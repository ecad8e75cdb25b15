#pragma once
namespace pipeline {
// Logs once where the Replicate token comes from ("env", "db" or "none").
void log_replicate_config_status();
}  // namespace pipeline
