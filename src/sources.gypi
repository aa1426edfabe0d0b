{
  "variables": {
    "torv_common": ["src/common/affinity.cc", "src/common/decimal.cc", "src/common/sockets.cc"],
    "torv_socket_records": ["src/win/socket_rows.cc", "src/macos/socket_records.cc"],
    "torv_addon": ["src/module.cc"],
    "torv_napi": ["src/napi/module.cc", "src/napi/table.cc", "src/napi/signals.cc", "src/napi/wait.cc",
                  "src/napi/sockets.cc", "src/common/table_columns.cc"],
    "torv_proclist": ["src/proclist/main.cc"],
    "torv_addon_win_hook": ["src/win/host_module_hook.cc"],
    "torv_windows_native": ["src/win/windows_native.cc"],
    "torv_manifest_win": ["src/win/manifest.rc"],
    "conditions": [
      ["OS=='linux'", {
        "torv_platform": ["src/linux/process_table.cc", "src/linux/table_walk.cc", "src/linux/proc_stat.cc",
                          "src/linux/proc_files.cc", "src/linux/sock_diag.cc", "src/posix/names.cc",
                          "src/posix/error_text.cc", "src/posix/process_fields.cc", "src/posix/steady_clock.cc"],
        "torv_platform_addon": ["src/posix/diagnostic_lines.cc"],
        "torv_platform_napi": ["src/linux/conditional_signal.cc", "src/linux/socket_table.cc"],
        "torv_platform_wait": ["src/linux/exit_wait.cc"],
        "torv_platform_proclist": ["src/posix/console.cc"],
        "torv_platform_include": ["src/linux", "src/posix"]
      }],
      ["OS=='mac'", {
        "torv_platform": ["src/macos/process_table.cc", "src/macos/system_table.cc", "src/macos/kinfo.cc",
                          "src/posix/names.cc", "src/posix/error_text.cc", "src/posix/process_fields.cc",
                          "src/posix/steady_clock.cc"],
        "torv_platform_addon": ["src/posix/diagnostic_lines.cc"],
        "torv_platform_napi": ["src/macos/table_walk.cc", "src/macos/conditional_signal.cc",
                               "src/macos/socket_table.cc"],
        "torv_platform_wait": ["src/macos/exit_wait.cc"],
        "torv_platform_proclist": ["src/posix/console.cc"],
        "torv_platform_include": ["src/macos", "src/posix"]
      }],
      ["OS=='win'", {
        "torv_platform": ["src/win/process_table.cc", "src/win/error_text.cc", "src/win/steady_clock.cc"],
        "torv_platform_addon": ["src/win/diagnostic_lines.cc"],
        "torv_platform_napi": ["src/win/table_walk.cc", "src/win/conditional_signal.cc", "src/win/socket_table.cc"],
        "torv_platform_wait": ["src/win/exit_wait.cc"],
        "torv_platform_proclist": ["src/win/console.cc"],
        "torv_platform_include": ["src/win"]
      }]
    ]
  }
}
