#pragma once
// The window's test classes, each made by its own file.
// Lower-case name: free functions, no class to name the file after.
#include <QObject>

#include <memory>

std::unique_ptr<QObject> make_start_up_test();
std::unique_ptr<QObject> make_window_test();
std::unique_ptr<QObject> make_connect_test();
std::unique_ptr<QObject> make_mapping_view_test();
std::unique_ptr<QObject> make_import_test();
std::unique_ptr<QObject> make_reliability_test();
std::unique_ptr<QObject> make_progress_test();
std::unique_ptr<QObject> make_crafted_workbook_test();
std::unique_ptr<QObject> make_usability_test();
std::unique_ptr<QObject> make_test_import_test();
std::unique_ptr<QObject> make_sample_value_test();
std::unique_ptr<QObject> make_tls_status_test();
