// comment
Shader "D" { }