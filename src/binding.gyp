# node-gyp's build of the package, run by scripts/build.js (`npm run
# build:addon`), which copies this file to a folder of its own beside a link
# to src/, so that every path here is relative to the package's root. It is
# not at the package's root: there, npm and pnpm would build it at install.
{
  # The source lists live in src/sources.gypi (strict JSON), which CMake reads
  # too: each source file is named there and nowhere else.
  "includes": ["src/sources.gypi"],
  "variables": {
    # node-gyp's config.gypi gives the host's Node-API version; Node 7's
    # has none.
    "napi_build_version%": 0,
    # The Node-API version the Node-API module is built for: package.json's
    # binary.napi_versions, where the loader and the release tools read it.
    "torv_napi_version": "<!(node -p \"require('./package.json').binary.napi_versions[0]\")",
    # Whether to build the add-on (NAN), which a host without Node-API 8
    # needs, and a checkout's tests: scripts/build.js says (--torv_build_addon).
    "torv_build_addon%": "true"
  },
  "targets": [
    {
      "target_name": "torv_native",
      "variables": { "torv_bind_to_executable%": "true" },
      # Windows: our own delay-load hook (src/win/host_module_hook.cc)
      # replaces node-gyp's.
      "win_delay_load_hook": "false",
      "conditions": [
        ["torv_build_addon!='true'", { "type": "none" }, {
          "sources": ["<@(torv_addon)", "<@(torv_common)"],
          "include_dirs": [
            "src/common",
            "<!(node -p \"require('path').relative('.', require('path').dirname(require.resolve('nan/nan.h')))\")"
          ],
          "conditions": [
            ["OS=='win'", {
              "sources": ["<@(torv_platform_win)", "<@(torv_addon_win)"],
              "conditions": [
                # Bound to the host executable: every host import delay-loaded
                # from node.exe, resolved by our hook in whatever executable
                # hosts the add-on. With -Dtorv_bind_to_executable=false the
                # add-on imports from the host's node.lib as it is (a host
                # library such as node.dll).
                ["torv_bind_to_executable=='true'", {
                  "sources": ["<@(torv_addon_win_hook)"],
                  "include_dirs": ["src/win"],
                  "msvs_settings": {
                    "VCLinkerTool": {
                      "DelayLoadDLLs": ["node.exe"],
                      "AdditionalOptions": ["/ignore:4199"]
                    }
                  }
                }]
              ]
            }, "OS=='mac'", {
              "sources": ["<@(torv_platform_macos)", "<@(torv_macos_records)", "<@(torv_posix)",
                          "<@(torv_addon_posix)"],
              "include_dirs": ["src/posix"],
              "xcode_settings": {
                "GCC_SYMBOLS_PRIVATE_EXTERN": "YES",
                "MACOSX_DEPLOYMENT_TARGET": "11.0",
                "WARNING_CFLAGS": ["-Wall", "-Wextra"]
              }
            }, {
              "sources": ["<@(torv_platform_linux)", "<@(torv_posix)", "<@(torv_addon_posix)"],
              "include_dirs": ["src/posix"],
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
              "cflags_cc": ["-std=gnu++17"],
              "xcode_settings": { "CLANG_CXX_LANGUAGE_STANDARD": "gnu++17" }
            }]
          ]
        }]
      ]
    },
    {
      # proclist, so that a source build (a git install, a host without a
      # prebuilt file) has `npx proclist` too, without CMake. Linked as
      # CMakeLists.txt links it.
      "target_name": "proclist",
      "type": "executable",
      "win_delay_load_hook": "false",
      "sources": ["<@(torv_proclist)", "<@(torv_common)"],
      "include_dirs": ["src/common"],
      "conditions": [
        ["OS=='win'", {
          "sources": ["<@(torv_platform_win)", "<@(torv_proclist_win)"],
          "include_dirs": ["src/win"]
        }, "OS=='mac'", {
          "sources": ["<@(torv_platform_macos)", "<@(torv_macos_records)", "<@(torv_posix)",
                      "<@(torv_proclist_posix)"],
          "include_dirs": ["src/posix"],
          "xcode_settings": {
            "MACOSX_DEPLOYMENT_TARGET": "11.0",
            "WARNING_CFLAGS": ["-Wall", "-Wextra"]
          }
        }, {
          "sources": ["<@(torv_platform_linux)", "<@(torv_posix)", "<@(torv_proclist_posix)"],
          "include_dirs": ["src/posix"],
          "cflags": ["-Wall", "-Wextra"],
          "ldflags": ["-static-libstdc++", "-static-libgcc", "-Wl,--gc-sections", "-s"],
          # Node's common.gypi exports every symbol for add-ons' sake; a
          # program needs none exported, and --gc-sections can drop them.
          "ldflags!": ["-rdynamic"]
        }],
        ["OS!='win' and node_module_version < 108", {
          "cflags_cc": ["-std=gnu++17"],
          "xcode_settings": { "CLANG_CXX_LANGUAGE_STANDARD": "gnu++17" }
        }]
      ]
    },
    {
      # The Node-API module: one build per platform and arch for every host
      # that loads Node-API modules (Node from 18 on, and others), with the
      # add-on's two functions and the process table (lib/load.js loads it).
      # Built by the same node-gyp run, where the host's headers give the
      # Node-API version that package.json's binary.napi_versions names
      # (Node 7's give none: nothing then).
      "target_name": "torv_native_napi",
      # Windows: bound to the host executable as torv_native is, by our hook.
      "win_delay_load_hook": "false",
      "conditions": [
        ["napi_build_version < torv_napi_version", {
          "type": "none"
        }, {
          "sources": ["<@(torv_napi)", "<@(torv_common)"],
          # node-addon-api without C++ exceptions, as every build compiles it.
          "defines": ["NAPI_VERSION=<(torv_napi_version)", "NAPI_DISABLE_CPP_EXCEPTIONS"],
          "include_dirs": ["src/common", "<!(node -p \"require('node-addon-api').include_dir\")"],
          "conditions": [
            # The settings of torv_native's Windows build (the cross build,
            # cmake/windows_addons.cmake, makes the shipped file; this is for
            # a source build with Visual Studio).
            ["OS=='win'", {
              "sources": ["<@(torv_platform_win)", "<@(torv_table_win)", "<@(torv_wait_win)", "<@(torv_addon_win)",
                          "<@(torv_addon_win_hook)", "<@(torv_socket_records)"],
              "include_dirs": ["src/win"],
              "libraries": ["-lntdll.lib", "-ladvapi32.lib", "-lshell32.lib", "-liphlpapi.lib"],
              "msvs_settings": {
                "VCLinkerTool": {
                  "DelayLoadDLLs": ["node.exe"],
                  "AdditionalOptions": ["/ignore:4199"]
                }
              }
            }, "OS=='mac'", {
              "sources": ["<@(torv_platform_macos)", "<@(torv_macos_records)", "<@(torv_posix)",
                          "<@(torv_table_macos)", "<@(torv_wait_macos)", "<@(torv_addon_posix)", "<@(torv_socket_records)"],
              "include_dirs": ["src/posix"],
              "xcode_settings": {
                    "GCC_SYMBOLS_PRIVATE_EXTERN": "YES",
                "MACOSX_DEPLOYMENT_TARGET": "11.0",
                "WARNING_CFLAGS": ["-Wall", "-Wextra"]
              }
            }, {
              "sources": ["<@(torv_platform_linux)", "<@(torv_posix)", "<@(torv_table_linux)",
                          "<@(torv_wait_linux)", "<@(torv_addon_posix)"],
              "include_dirs": ["src/posix"],
              "cflags": ["-Wall", "-Wextra"],
              "cflags_cc": ["-fvisibility=hidden", "-isystem", "<(node_root_dir)/include/node"],
              "ldflags": ["-Wl,--as-needed"]
            }],
            ["OS!='win' and node_module_version < 108", {
              "cflags_cc": ["-std=gnu++17"],
              "xcode_settings": { "CLANG_CXX_LANGUAGE_STANDARD": "gnu++17" }
            }]
          ]
        }]
      ]
    }
  ]
}
