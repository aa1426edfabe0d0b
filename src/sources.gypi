{
  "variables": {
    "torv_common": ["src/common/affinity.cc", "src/common/sockets.cc"],
    "torv_platform_linux": ["src/linux/process_table.cc", "src/linux/proc_stat.cc", "src/linux/proc_files.cc", "src/linux/sock_diag.cc"],
    "torv_platform_macos": ["src/macos/system_table.cc", "src/macos/process_table.cc"],
    "torv_posix": ["src/posix/names.cc", "src/posix/error_text.cc", "src/posix/process_fields.cc"],
    "torv_macos_records": ["src/macos/kinfo.cc"],
    "torv_socket_records": ["src/win/socket_rows.cc", "src/macos/socket_records.cc"],
    "torv_platform_win": ["src/win/process_table.cc", "src/win/error_text.cc"],
    "torv_addon": ["src/module.cc"],
    "torv_addon_posix": ["src/posix/diagnostic_lines.cc"],
    "torv_addon_win": ["src/win/diagnostic_lines.cc"],
    "torv_addon_win_hook": ["src/win/host_module_hook.cc"],
    "torv_napi": ["src/napi_module.cc", "src/common/table_columns.cc", "src/napi_wait.cc", "src/napi_sockets.cc"],
    "torv_table_linux": ["src/linux/table_walk.cc", "src/linux/conditional_signal.cc", "src/linux/socket_table.cc"],
    "torv_table_macos": ["src/macos/table_walk.cc", "src/macos/conditional_signal.cc", "src/macos/socket_table.cc"],
    "torv_table_win": ["src/win/table_walk.cc", "src/win/conditional_signal.cc", "src/win/socket_table.cc"],
    "torv_wait_linux": ["src/linux/exit_wait.cc"],
    "torv_wait_macos": ["src/macos/exit_wait.cc"],
    "torv_wait_win": ["src/win/exit_wait.cc"],
    "torv_proclist": ["src/proclist/main.cc"],
    "torv_proclist_posix": ["src/posix/console.cc"],
    "torv_proclist_win": ["src/win/console.cc"],
    "torv_windows_native": ["src/win/windows_native.cc"],
    "torv_manifest_win": ["src/win/manifest.rc"]
  }
}
