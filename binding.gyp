{
  "targets": [
    {
      "target_name": "torv_native",
      "variables": { "torv_bind_to_executable%": "true" },
      # Windows: our own delay-load hook (src/win/host_module_hook.cc)
      # replaces node-gyp's.
      "win_delay_load_hook": "false",
      "sources": [
        "src/module.cc",
        "src/common/affinity.cc"
      ],
      "include_dirs": [
        "src/common",
        "<!(node -p \"require('path').relative('.', require('path').dirname(require.resolve('nan/nan.h')))\")"
      ],
      "conditions": [
        ["OS=='win'", {
          "sources": ["src/common/process_table_win.cc", "src/common/diagnostic_lines_win.cc"],
          "conditions": [
            # Bound to the host executable: every host import delay-loaded
            # from node.exe, resolved by our hook in whatever executable
            # hosts the add-on. With -Dtorv_bind_to_executable=false the
            # add-on imports from the host's node.lib as it is (a host
            # library such as node.dll).
            ["torv_bind_to_executable=='true'", {
              "sources": ["src/win/host_module_hook.cc"],
              "include_dirs": ["src/win"],
              "msvs_settings": {
                "VCLinkerTool": {
                  "DelayLoadDLLs": ["node.exe"],
                  "AdditionalOptions": ["/ignore:4199"]
                }
              }
            }]
          ]
        }, {
          "sources": [
            "src/common/process_table_linux.cc",
            "src/common/diagnostic_lines_linux.cc",
            "src/common/proc_stat.cc",
            "src/common/names.cc"
          ],
          "cflags": ["-Wall", "-Wextra"],
          "cflags_cc": [
            "-fvisibility=hidden",
            "-isystem", "<(node_root_dir)/include/node",
            "-isystem", "<!(node -p \"require('path').dirname(require.resolve('nan/nan.h'))\")"
          ],
          "ldflags": ["-Wl,--as-needed"]
        }],
        # Hosts before Node 18 (interface version 108) ask for C++11 or C++14
        # in their common.gypi; the sources need C++17. Later hosts ask for
        # C++17 or C++20 themselves and keep their choice.
        ["OS!='win' and node_module_version < 108", {
          "cflags_cc": ["-std=gnu++17"]
        }]
      ]
    }
  ]
}
